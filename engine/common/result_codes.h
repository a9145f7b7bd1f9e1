// Result codes shared by every unit of the engine, the windows and the message texts.
#pragma once
#include <cstdint>

using TResult = std::uint8_t;

namespace rc {
// Callers test for success by comparing with 0. TResult has one byte, so a new code must lie
// between 1 and 255.
inline constexpr TResult Ok = 0;
inline constexpr TResult GeneralFailure = 1;
// ReplaceFileContents also returns this for an empty path, before it touches the disk.
inline constexpr TResult FileNotOpened = 2;
// When a temporary file is created, ENOENT and ENOTDIR both end here: the file itself is meant to
// be new, so only its folder can be what is missing.
inline constexpr TResult FolderNotOpened = 3;
// Covers EACCES, EPERM and a read-only file system (EROFS), and also a target path that is a
// directory.
inline constexpr TResult AccessDenied = 5;
inline constexpr TResult CannotOpen = 6;
inline constexpr TResult InvalidFileData = 11;
inline constexpr TResult InvalidDrive = 15;
inline constexpr TResult DriveNotReady = 21;
inline constexpr TResult Cancelled = 80;
inline constexpr TResult NoExtendedPartition = 81;
inline constexpr TResult NoRawAccessRights = 82;
inline constexpr TResult WrongPassword = 83;
inline constexpr TResult ReadError = 100;
// ReplaceFileContents uses this for the remaining creation errors and for a failed write, flush,
// close or rename; in the last four cases it first tries to remove the temporary file.
inline constexpr TResult WriteError = 101;
inline constexpr TResult WriteProtected = 150;
inline constexpr TResult DataError = 154;
inline constexpr TResult SeekError = 156;
inline constexpr TResult InvalidEbr = 157;
inline constexpr TResult OutOfRange = 158;
inline constexpr TResult NoGeometry = 200;
inline constexpr TResult InvalidParameter = 201;
inline constexpr TResult BufferEmpty = 203;
inline constexpr TResult BufferTooSmall = 204;
inline constexpr TResult NotSupportedByTable = 211;
inline constexpr TResult BootManagerIncompatible = 216;  // also: decompression failed
inline constexpr TResult TableFileMismatch = 220;
inline constexpr TResult FirstAfterLast = 221;
inline constexpr TResult StartsAtCylinder0Head0 = 222;
inline constexpr TResult Overlap = 223;
inline constexpr TResult UnusedEntry = 224;
inline constexpr TResult NoProfile = 225;
inline constexpr TResult ProfileDiskWithoutBootManager = 226;
inline constexpr TResult GeometryMismatch = 228;
// Logical drives cannot be saved where the disk's own table still holds another partition.
inline constexpr TResult DiskTableUnsaved = 229;
inline constexpr TResult FileSystemNotSupported = 231;
inline constexpr TResult NoBootSignature = 232;
inline constexpr TResult NoFreeCluster = 233;
inline constexpr TResult BootManagerNotFound = 240;
inline constexpr TResult BootManagerNotOnDisk = 241;
inline constexpr TResult BootManagerNotInstalled = 244;
}  // namespace rc
