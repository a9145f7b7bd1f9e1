// The holder cell of the interactive program's boot-manager object: the windows keep the cell.
#pragma once
#include <memory>

#include "engine/disk/drive_types.h"
#include "engine/tables/bootstrap.h"

using TBootstrapHolder = std::unique_ptr<TBootstrap>;
using BootstrapRef = TBootstrapHolder*;

inline TBootstrap* BootstrapOf(BootstrapRef ref) { return ref ? ref->get() : nullptr; }

// The table a disk's window shows: the boot manager's list where it is installed, else the MBR
// table; nullptr outside 80h..87h or without the object.
TableRef ShownTableCell(const TBootstrap* bootstrap, DriveNum disk);
// The code of a table's last read (rc::InvalidDrive when there is no table). A table that could
// not be read gets no window and is no copy target: its empty rows are not the disk's.
TResult TableReadResult(const TTable* table);
// The same for the table a disk's window shows.
TResult ShownTableReadResult(const TBootstrap* bootstrap, DriveNum disk);
