// The main of a console converter program: one converter with its own font
// registry, run over the command line.
#pragma once

#include "console/lib/console.h"
#include "console/lib/consolerun.h"
#include "converter/commandline.h"
#include "fonts/fontbase.h"
#include "foundation/ostools.h"

namespace tsylib {

struct ConverterProgram {
    const char* description;
    const char* profileFileName;
    const char* defaultOutputName;
};

// prepare(converter) sets what only this program needs before the run.
template <class ConverterType, class Prepare>
int runConverterProgram(int argc, char** argv, const ConverterProgram& program, Prepare prepare) {
    installControlCHandler();
    // The registry outlives the converter, whose document is built on it.
    VFontBase fontRegistry;
    ConverterType converter;
    CommandLine commandLine(argc, argv);
    converter.programDescription = program.description;
    converter.profileFileName = program.profileFileName;
    converter.defaultOutputName = program.defaultOutputName;
    converter.fontRegistry = &fontRegistry;
    converter.programDirectory = executableDirectory();
    prepare(converter);
    ConsoleRun run(converter);
    return run.run(commandLine);
}

template <class ConverterType>
int runConverterProgram(int argc, char** argv, const ConverterProgram& program) {
    return runConverterProgram<ConverterType>(argc, argv, program, [](ConverterType&) {});
}

} // namespace tsylib
