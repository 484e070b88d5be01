#include "vintrel/maze.h"

#include "foundation/exception.h"
#include "pdf/pdfdate.h"

#include <new>
#include <numeric>
#include <utility>

namespace tsylib {

namespace {

// The next value modulo n; 0 without drawing when n is 0.
int32_t draw(TSYRandom31& random, int32_t n)
{
    return n == 0 ? 0 : random.next() % n;
}

// Trees over cell numbers by parent pointers, a root being its own parent.
// Roots are found with path halving, so chains shorten as they are walked.
class Forest {
public:
    explicit Forest(size_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), 0u); }

    uint32_t root(uint32_t x)
    {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }

    void link(uint32_t child, uint32_t parent) { parent_[child] = parent; }

private:
    std::vector<uint32_t> parent_;
};

// Disjoint sets of cells (union by rank): two cells are connected exactly
// when they have one root.
class CellSets {
public:
    explicit CellSets(size_t count) : forest_(count), rank_(count, 0) {}

    uint32_t find(uint32_t x) { return forest_.root(x); }

    // Joins the sets of two roots.
    void join(uint32_t a, uint32_t b)
    {
        if (rank_[a] < rank_[b])
            std::swap(a, b);
        forest_.link(b, a);
        if (rank_[a] == rank_[b])
            ++rank_[a];
    }

private:
    Forest forest_;
    std::vector<uint8_t> rank_;
};

// The cells that may still merge, in row order. A cell found unable to merge
// is passed over for good (sets only grow, so it never can again): it points
// on to the next cell, and the chains shorten as they are followed.
class Candidates {
public:
    explicit Candidates(size_t count) : forest_(count + 1) {}

    // The first candidate at or after cell; the cell count when none is left.
    uint32_t from(uint32_t cell) { return forest_.root(cell); }

    void drop(uint32_t cell) { forest_.link(cell, cell + 1); }

private:
    Forest forest_;
};

} // namespace

TSYRandom31 runGenerator()
{
    return TSYRandom31(static_cast<uint32_t>(currentClock().now()));
}

maze::maze(int32_t width, int32_t height, TSYRandom31& random)
    : width_(width), height_(height), stride_(0)
{
    if (width < 1 || height < 1 || int64_t{width} * height > maxCells)
        throw EMemoryError("not enough memory to create maze");
    stride_ = static_cast<size_t>(width) + 1;
    try {
        // Every wall closed, the frame's outer bits included.
        grid_.assign(stride_ * (static_cast<size_t>(height) + 1), wallBelow | wallRight);
        generate(random);
    } catch (const std::bad_alloc&) {
        grid_.clear();
        grid_.shrink_to_fit();
        throw EMemoryError("not enough memory to create maze");
    }
}

void maze::generate(TSYRandom31& random)
{
    const int32_t w = width_;
    const int32_t h = height_;
    const int64_t cells = int64_t{w} * h;
    const auto total = static_cast<uint32_t>(cells);
    CellSets sets(total);

    // Cell i is (e, c) = (i / w, i % w), grid position (e + 1, c + 1). Its
    // neighbour below (direction 0) or to the right (1) when a wall still
    // parts them and they are not yet connected; total otherwise.
    const auto apart = [&](uint32_t i, int32_t direction) {
        const int32_t e = static_cast<int32_t>(i / static_cast<uint32_t>(w));
        const int32_t c = static_cast<int32_t>(i % static_cast<uint32_t>(w));
        const bool below = direction == 0;
        if (below ? e >= h - 1 : c >= w - 1)
            return total;
        if (!(at(e + 1, c + 1) & (below ? wallBelow : wallRight)))
            return total;
        const uint32_t there = below ? i + static_cast<uint32_t>(w) : i + 1;
        return sets.find(i) != sets.find(there) ? there : total;
    };
    const auto merge = [&](uint32_t i, int32_t direction) {
        const uint32_t there = apart(i, direction);
        if (there == total)
            return false;
        const int32_t e = static_cast<int32_t>(i / static_cast<uint32_t>(w));
        const int32_t c = static_cast<int32_t>(i % static_cast<uint32_t>(w));
        cell(e + 1, c + 1) &= static_cast<uint8_t>(direction == 0 ? ~wallBelow : ~wallRight);
        sets.join(sets.find(i), sets.find(there));
        return true;
    };
    const auto canMerge = [&](uint32_t i) { return apart(i, 0) != total || apart(i, 1) != total; };
    const auto tryCell = [&](uint32_t i) {
        const int32_t direction = draw(random, 2);
        return merge(i, direction) || merge(i, 1 - direction);
    };

    // The merging: draw a start cell and try it (a random direction first,
    // then the other); when it cannot merge, try the next cells in row order,
    // wrapping, until one merges, then draw a new start cell. It ends when the
    // start cell and the cells + 1 tried after it all failed: every cell is
    // then connected. Each tried cell draws one value. A cell that cannot
    // merge fails whatever it draws, so the cells up to the next one that can
    // are passed over at once and their draws discarded together.
    Candidates candidates(total);
    // The first cell of [from, end) that can merge; total when none can.
    const auto firstMergeable = [&](uint32_t from, uint32_t end) {
        for (uint32_t i = candidates.from(from); i < end; i = candidates.from(i + 1)) {
            if (canMerge(i))
                return i;
            candidates.drop(i);
        }
        return total;
    };
    for (;;) {
        const int32_t e = draw(random, h);
        const int32_t c = draw(random, w);
        const uint32_t start = static_cast<uint32_t>(e) * static_cast<uint32_t>(w) + static_cast<uint32_t>(c);
        if (tryCell(start))
            continue;
        candidates.drop(start);
        uint32_t found = firstMergeable(start + 1, total);
        if (found == total)
            found = firstMergeable(0, start);
        if (found == total) {
            random.discard(static_cast<uint64_t>(cells) + 1);
            break;
        }
        const uint64_t steps = found > start ? found - start : uint64_t{found} + total - start;
        random.discard(steps - 1);
        tryCell(found);
    }

    entrance_ = mazevector(0, draw(random, w) + 1, 2);
    exit_ = mazevector(h, draw(random, w) + 1, 2);
    cell(0, entrance_.column) &= static_cast<uint8_t>(~wallBelow);
    cell(h, exit_.column) &= static_cast<uint8_t>(~wallBelow);
}

uint8_t maze::reverseDirection(uint8_t direction)
{
    if (direction > 3)
        throw Exception("invalid maze direction");
    return static_cast<uint8_t>((direction + 2) % 4);
}

bool maze::open(const mazevector& p, uint8_t direction, mazevector& next) const
{
    switch (direction) {
    case 0: next = mazevector(p.row - 1, p.column, 0); break;
    case 1: next = mazevector(p.row, p.column + 1, 1); break;
    case 2: next = mazevector(p.row + 1, p.column, 2); break;
    default: next = mazevector(p.row, p.column - 1, 3); break;
    }
    if (next.row < 1 || next.row > height_ || next.column < 1 || next.column > width_)
        return false;
    switch (direction) {
    case 0: return !(at(next.row, next.column) & wallBelow);
    case 1: return !(at(p.row, p.column) & wallRight);
    case 2: return !(at(p.row, p.column) & wallBelow);
    default: return !(at(next.row, next.column) & wallRight);
    }
}

void maze::solve()
{
    if (!path_.empty())
        return;
    struct Frame {
        mazevector at;
        uint8_t back;
        uint8_t next;  // direction to try next
    };
    std::vector<Frame> stack;
    const auto enter = [&stack](const mazevector& p) {
        const uint8_t back = reverseDirection(p.direction);
        stack.push_back({p, back, static_cast<uint8_t>((back + 1) % 4)});
    };
    // In a tree no path is longer than the cells; more would mean a cycle.
    const size_t limit = static_cast<size_t>(int64_t{width_} * height_) + 1;
    enter(entrance_);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.at.row == exit_.row && top.at.column == exit_.column) {
            path_.reserve(stack.size() - 1);
            for (size_t i = 1; i < stack.size(); ++i)
                path_.push_back(stack[i].at);
            return;
        }
        bool moved = false;
        while (top.next != top.back) {
            const uint8_t direction = top.next;
            top.next = static_cast<uint8_t>((direction + 1) % 4);
            mazevector next;
            if (open(top.at, direction, next)) {
                if (stack.size() > limit)
                    throw Exception("no solution found");
                enter(next);
                moved = true;
                break;
            }
        }
        if (!moved)
            stack.pop_back();
    }
    throw Exception("no solution found");
}

} // namespace tsylib
