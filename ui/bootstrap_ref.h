// The holder cell of the interactive program's boot-manager object: the windows keep the cell.
#pragma once
#include <memory>

#include "engine/tables/bootstrap.h"

using TBootstrapHolder = std::unique_ptr<TBootstrap>;
using BootstrapRef = TBootstrapHolder*;

inline TBootstrap* BootstrapOf(BootstrapRef ref) { return ref ? ref->get() : nullptr; }
