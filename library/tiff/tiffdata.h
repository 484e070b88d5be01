// The values of TIFF directory entries: one small immutable object per value, of the
// class that matches the entry's field type. Every class answers the same getters,
// so a caller asks for a 32-bit integer or a float whatever the file stored.
//
// The integer getters keep the low 8, 16 or 32 bits of one 64-bit integer: the value
// itself, a rational's numerator, or a FLOAT or DOUBLE truncated toward zero. The two
// float getters give the same number: the value, or a rational's quotient.
// What no number stands for reads as "not given": a rational with a zero
// denominator, an infinite or NaN float, and a double beyond the float range give NaN
// from the float getters (every reader of a resolution takes NaN as missing); a float
// that is NaN, infinite or beyond the 64-bit range gives 0 from the integer getters.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <type_traits>
#include <utility>
#include <variant>

namespace tsylib {

// Common base of the TIFF reader's classes.
class Tiff {};

// The field types of directory entries, as the file stores them.
enum TiffFieldType : uint16_t {
    typeByte = 1,
    typeAscii = 2,
    typeShort = 3,
    typeLong = 4,
    typeRational = 5,
    typeSByte = 6,
    typeUndefined = 7,
    typeSShort = 8,
    typeSLong = 9,
    typeSRational = 10,
    typeFloat = 11,
    typeDouble = 12,
};

// Whether a stored type code is one of the field types above; the reader
// keeps no value of any other.
constexpr bool isKnownFieldType(uint32_t type) { return type >= typeByte && type <= typeDouble; }

// The code a value of a type the reader does not know answers with.
inline constexpr int16_t typeUnknown = 999;

class TiffData : public Tiff {
public:
    virtual ~TiffData() = default;

    virtual std::ostream& print(std::ostream& out) const = 0; // the value as text
    virtual std::ostream& write(std::ostream& out) const = 0; // its bytes, in this machine's order
    virtual int size() const = 0;                             // bytes of one value
    virtual int16_t type() const = 0;                         // the TIFF field type code
    virtual int8_t getChar() const = 0;
    virtual uint8_t getUChar() const = 0;
    virtual int16_t getShort() const = 0;
    virtual uint16_t getUShort() const = 0;
    virtual int32_t getLong() const = 0;
    virtual uint32_t getULong() const = 0;
    virtual int32_t getInt() const = 0;
    virtual uint32_t getUInt() const = 0;
    virtual float getFloat() const = 0;
    virtual double getDouble() const = 0;
};

// The getters of every class, from the two numbers each class computes.
class TiffNumber : public TiffData {
public:
    int8_t getChar() const final { return static_cast<int8_t>(integer()); }
    uint8_t getUChar() const final { return static_cast<uint8_t>(integer()); }
    int16_t getShort() const final { return static_cast<int16_t>(integer()); }
    uint16_t getUShort() const final { return static_cast<uint16_t>(integer()); }
    int32_t getLong() const final { return static_cast<int32_t>(integer()); }
    uint32_t getULong() const final { return static_cast<uint32_t>(integer()); }
    int32_t getInt() const final { return static_cast<int32_t>(integer()); }
    uint32_t getUInt() const final { return static_cast<uint32_t>(integer()); }
    float getFloat() const final {
        const double r = real();
        return std::isfinite(r) && std::fabs(r) <= std::numeric_limits<float>::max()
                   ? static_cast<float>(r)
                   : std::numeric_limits<float>::quiet_NaN();
    }
    double getDouble() const final {
        const double r = real();
        return std::isfinite(r) ? r : std::numeric_limits<double>::quiet_NaN();
    }

protected:
    virtual int64_t integer() const = 0;
    virtual double real() const = 0;
};

// How an 8-bit value prints: as the character it is, or as a decimal number.
enum class TiffPrint { character, number };

// The types of one number: BYTE, ASCII, SHORT, LONG, SBYTE, UNDEFINED, SSHORT, SLONG,
// FLOAT, DOUBLE and the type the reader does not know. Signed integers sign-extend,
// unsigned ones zero-extend, floats truncate toward zero.
template <class T, int16_t Code, TiffPrint Style = TiffPrint::number>
class TiffDataScalar final : public TiffNumber {
    static_assert(std::is_arithmetic_v<T>);

public:
    explicit TiffDataScalar(T v) : value(v) {}

    std::ostream& print(std::ostream& out) const override {
        if constexpr (Style == TiffPrint::character)
            return out.put(static_cast<char>(value));
        else if constexpr (sizeof(T) == 1)
            return out << static_cast<unsigned>(value);
        else
            return out << value;
    }
    std::ostream& write(std::ostream& out) const override {
        return out.write(reinterpret_cast<const char*>(&value), sizeof value);
    }
    int size() const override { return sizeof(T); }
    int16_t type() const override { return Code; }

    const T value;

protected:
    int64_t integer() const override {
        if constexpr (std::is_floating_point_v<T>) {
            const double v = static_cast<double>(value);
            // Only a value inside the 64-bit range may be converted: anything else is undefined.
            if (!(v >= -0x1p63 && v < 0x1p63))
                return 0;
            return static_cast<int64_t>(v);
        } else {
            return static_cast<int64_t>(value);
        }
    }
    double real() const override { return static_cast<double>(value); }
};

// RATIONAL and SRATIONAL: the integer getters take the numerator alone.
template <class T, int16_t Code>
class TiffDataFraction final : public TiffNumber {
public:
    TiffDataFraction(T num, T den) : numerator(num), denominator(den) {}

    std::ostream& print(std::ostream& out) const override { return out << numerator << '/' << denominator; }
    std::ostream& write(std::ostream& out) const override {
        out.write(reinterpret_cast<const char*>(&numerator), sizeof numerator);
        return out.write(reinterpret_cast<const char*>(&denominator), sizeof denominator);
    }
    int size() const override { return 2 * sizeof(T); }
    int16_t type() const override { return Code; }

    const T numerator;
    const T denominator;

protected:
    int64_t integer() const override { return static_cast<int64_t>(numerator); }
    double real() const override {
        return denominator == 0 ? std::numeric_limits<double>::quiet_NaN()
                                : static_cast<double>(numerator) / static_cast<double>(denominator);
    }
};

using TiffDataByte = TiffDataScalar<uint8_t, typeByte, TiffPrint::character>;
using TiffDataASCII = TiffDataScalar<int8_t, typeAscii, TiffPrint::character>;
using TiffDataShort = TiffDataScalar<uint16_t, typeShort>;
using TiffDataLong = TiffDataScalar<uint32_t, typeLong>;
using TiffDataRational = TiffDataFraction<uint32_t, typeRational>;
using TiffDataSByte = TiffDataScalar<int8_t, typeSByte, TiffPrint::character>;
using TiffDataUndefined = TiffDataScalar<uint8_t, typeUndefined>;
using TiffDataSShort = TiffDataScalar<int16_t, typeSShort>;
using TiffDataSLong = TiffDataScalar<int32_t, typeSLong>;
using TiffDataSRational = TiffDataFraction<int32_t, typeSRational>;
using TiffDataFloat = TiffDataScalar<float, typeFloat>;
using TiffDataDouble = TiffDataScalar<double, typeDouble>;
using TiffDataUnknown = TiffDataScalar<uint8_t, typeUnknown, TiffPrint::character>;

// One value of an entry, made from the entry's stored bytes when it is asked for and
// used like a pointer to its TiffData: entry[i]->getLong().
class TiffValue {
public:
    template <class D, class... Args>
    explicit TiffValue(std::in_place_type_t<D> kind, Args... args) : held(kind, args...) {}

    const TiffData* operator->() const {
        return std::visit([](const auto& d) -> const TiffData* { return &d; }, held);
    }
    const TiffData& operator*() const { return *operator->(); }

private:
    std::variant<TiffDataByte, TiffDataASCII, TiffDataShort, TiffDataLong, TiffDataRational, TiffDataSByte,
                 TiffDataUndefined, TiffDataSShort, TiffDataSLong, TiffDataSRational, TiffDataFloat, TiffDataDouble,
                 TiffDataUnknown>
        held;
};

} // namespace tsylib
