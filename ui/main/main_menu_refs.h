// The main window's items and tool buttons that the active table window binds to its commands.
#pragma once
#include <QAction>
#include <QToolButton>
#include <array>
#include <functional>

class QMenuBar;

// Index of an item in MenuHandles.
namespace menuitem {
enum : int {
  MFOpen, MFSave, MFOpenPart, MFSavePart, MFCopyPart, MFCopyDisk, MFPrint, MFClose, MFExit,
  MEInsert, MEEdit, MEDestroy, MEDelete, MEMoveUp, MEMoveDown, MEActive, MEFormat, MEExtended,
  MWPartition1, MWPartition2, MWPartition3, MWPartition4, MWPartition5, MWPartition6, MWPartition7,
  MWPartition8, MWImage,
  Count
};
}  // namespace menuitem

// Index of a button in ToolButtons.
namespace toolbutton {
enum : int {
  TBOpen, TBSave, TBPrint, TBInsert, TBEdit, TBDestroy, TBDelete, TBActive, TBExtended, TBImage,
  TBPartition1, TBPartition2, TBPartition3, TBPartition4, TBPartition5, TBPartition6, TBPartition7,
  TBPartition8, TBHelp,
  Count
};
}  // namespace toolbutton

// Filled by the main window when it is created; empty (nullptr) before and after.
extern std::array<QAction*, menuitem::Count> MenuHandles;
extern QMenuBar* MainMenuRef;
extern std::array<QToolButton*, toolbutton::Count> ToolButtons;

// Binds an item (or a tool button's action) to a command, replacing its earlier binding; an
// empty command leaves it without one.
void BindItem(QAction* item, std::function<void()> command);
void BindButton(QToolButton* button, std::function<void()> command);
