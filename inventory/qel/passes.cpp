// The inventory and the update pass. Until they are built, each says so and
// fails, so that no run can report success without having done its work.
#include "inventory/qel/qel.h"

int Inventory() {
    msg(QEL_MSG_ERROR, "Inventory is not built yet.\n");
    return QEL_EXIT_INVENTORY;
}

int UpdateAll() {
    msg(QEL_MSG_ERROR, "Inventory is not built yet.\n");
    return QEL_EXIT_INVENTORY;
}
