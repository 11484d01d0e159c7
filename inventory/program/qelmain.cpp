// qel's process entry. qel starts the adapter access library itself, after
// its command line, log and configuration, so it has its own entry.
#include "inventory/qel/qel.h"

int main(int argc, char** argv) {
    return QelMain(argc, argv);
}
