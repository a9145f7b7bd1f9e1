// Placeholder until the disk model is built: answers "not installed" and builds no table.
#include "engine/tables/bootstrap.h"

TBootstrap::TBootstrap(TResult& err) { err = rc::GeneralFailure; }
TBootstrap::~TBootstrap() = default;

TResult TBootstrap::FindBootManagerDisk(std::uint8_t& disk) {
  disk = drv::None;
  return rc::BootManagerNotInstalled;
}
TResult TBootstrap::IsBootManagerOutdated(std::uint8_t, bool& outdated) {
  outdated = false;
  return rc::BootManagerNotOnDisk;
}
TResult TBootstrap::IsBootManagerIncompatible(std::uint8_t, bool& incompatible) {
  incompatible = false;
  return rc::BootManagerNotOnDisk;
}
TResult TBootstrap::RefreshBootstrap(std::uint8_t) { return rc::CannotOpen; }
TResult TBootstrap::HasPassword(bool& hasPwd) {
  hasPwd = false;
  return rc::BootManagerNotInstalled;
}
TResult TBootstrap::CheckPassword(const std::string&, bool& ok) {
  ok = false;
  return rc::BootManagerNotInstalled;
}
TResult TBootstrap::SetPassword(const std::string&) { return rc::BootManagerNotInstalled; }
TResult TBootstrap::FormatFloppy(DriveNum, TFileSystem, TDriveInfo&) { return rc::GeneralFailure; }
TResult TBootstrap::RestoreBootTrack(std::uint8_t, const std::string&) { return rc::GeneralFailure; }
TResult TBootstrap::SaveBootTrack(std::uint8_t, const std::string&) { return rc::GeneralFailure; }
TResult TBootstrap::CopyTypesToMBR(TableRef, TableRef) { return rc::GeneralFailure; }
TResult TBootstrap::CopyTypesFromMBR(TableRef, TableRef) { return rc::GeneralFailure; }
TableRef TBootstrap::MBRTableCell(DriveNum disk) const {
  return drv::IsHardDisk(disk) ? MBRTables[disk - drv::FirstHardDisk] : nullptr;
}
TableRef TBootstrap::BMTableCell(DriveNum disk) const {
  return drv::IsHardDisk(disk) ? BMTables[disk - drv::FirstHardDisk] : nullptr;
}
