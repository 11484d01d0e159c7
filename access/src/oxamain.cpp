// The process entry of every program built on the adapter access library.
#include "oxamain.h"

int main(int argc, char** argv) {
    // A failed start must not look like success to whoever runs the program
    // (qel judges its tarvolin32 runs by their exit status).
    if (OxaInitializeOs() != 0) {
        return OXA_EXIT_START_FAILED;
    }
    const u32 result = OxaMain(argc, argv);
    OxaExitOs();
    return static_cast<int>(result);
}
