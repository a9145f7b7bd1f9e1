// Start-up step of the MBR layer: a disk whose partition ends in the cylinder just past its
// reported geometry gains that cylinder.
#pragma once
#include "engine/common/result_codes.h"
#include "engine/disk/drive_types.h"

// Adjusts one record. 0 when the record is to be stored back (it gained a cylinder, or the MBR
// read cleanly and it stays as it was); any other code leaves it unchanged.
TResult AdjustGeometry(TDriveInfo& info);

// Runs after the disk layer has filled the drive table and before the boot-manager unit adopts
// stored geometries: every hard disk from 80h to the last present one, in order. A failure to get
// or store a record stops the loop and is returned; a disk that needs no adjustment is skipped.
TResult MbrUnitStart();
