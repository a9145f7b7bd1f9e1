// The type chooser, the resize analysis and the partition dialog on tables kept in memory.
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "engine/tables/partition_types.h"
#include "support/keyboard.h"
#include "support/ui_doubles.h"
#include "ui/dialogs/partition_dialog.h"
#include "ui/dialogs/search_part_param_dialog.h"
#include "ui/dialogs/select_id_dialog.h"
#include "ui/dialogs/up_down_edit.h"
#include "ui/window_text.h"

using namespace dvtest;

namespace {

// A table whose size limits the test sets (or fails).
class LimitTable : public MemoryTable {
 public:
  using MemoryTable::MemoryTable;
  // Both arguments are ignored, and Min and Max are written out even when LimitsResult is a
  // failure. A test that sets only LimitsResult therefore hands its caller 0 and 0 along with the
  // error code.
  TResult GetSizeLimits(std::uint8_t, std::uint32_t& minSectors, std::uint32_t& maxSectors) override {
    minSectors = Min;
    maxSectors = Max;
    return LimitsResult;
  }
  // With nothing set, the query succeeds with both limits at 0. Tests that edit an existing entry
  // set either LimitsResult or the two limits first.
  TResult LimitsResult = rc::Ok;
  std::uint32_t Min = 0, Max = 0;
};

// Works through key events, so the field reacts as it does to a user. The old content is selected
// and deleted first, since the new digits would otherwise join it. An empty text just clears the
// field and leaves the focus in it, which the tests that go on with PressKeys rely on.
void Type(TUpDownEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// Owns the three dialogs and publishes them through the global pointers for as long as it lives.
// Only one may exist at a time: a second would redirect the globals, and its destructor would null
// them while the first is still in use.
struct Forms {
  Forms() {
    FSelectID = &select;
    FSearchPartParam = &search;
    FPartition = &partition;
  }
  // The destructor body runs before the members are destroyed, so the globals are already null
  // when the dialogs go away. WhenFilled tests FSearchPartParam for null for the same reason.
  ~Forms() {
    FSelectID = nullptr;
    FSearchPartParam = nullptr;
    FPartition = nullptr;
  }
  // The partition dialog aimed at an entry of a table.
  TFPartition& Aim(TTableHolder& holder, std::uint8_t index, std::uint8_t mode) {
    // Only the holder's address is kept, so the holder must outlive each use of the dialog. In the
    // tests it is a local declared after Forms and stays in place until exec() has returned.
    partition.TableRef = &holder;
    partition.Index = index;
    partition.Mode = mode;
    return partition;
  }
  TFSelectID select;
  TFSearchPartParam search;
  TFPartition partition;
};

// Shows the partition dialog modally; `step` runs on it, then it is closed with `button`.
void WhenFilled(TFPartition& dialog, std::function<void()> action) {
  // A zero timer fires only once an event loop runs, so this can be called before exec(). As long
  // as the dialog is not ready, each firing queues the next try instead of waiting in place. The
  // dialog is captured by reference and must outlive the polling. The action is captured by value,
  // because this function has returned long before the action runs. Index has to be set
  // beforehand, as it picks the panel that is waited for.
  QTimer::singleShot(0, [&dialog, action] {
    // The dialog is filled once its own bar panel exists (the analysis runs events before).
    if (!dialog.isVisible() || !dialog.BarPanels[dialog.Index] || (FSearchPartParam && FSearchPartParam->isVisible())) {
      WhenFilled(dialog, action);
      return;
    }
    action();
  });
}

// The shown start and end as cylinder/head/sector, e.g. "100/0/1 498/15/63".
QString ShownChs(TFPartition& dialog) {
  QStringList start, end;
  // Reads the texts, not the values, so a result includes the thousands separator ("12.345/15/63")
  // and shows a number exactly as it stands in the field.
  for (const char* name : {"FFirstCylinder", "FFirstHead", "FFirstSector"}) start << dialog.Field(name)->text();
  for (const char* name : {"FLastCylinder", "FLastHead", "FLastSector"}) end << dialog.Field(name)->text();
  return start.join('/') + ' ' + end.join('/');
}

// Returns the result of exec(). A null button means that the step closes the dialog itself. A
// QCOMPARE that fails inside the step returns from the step's lambda only, so the closing clicks
// below still run and exec() comes back.
int RunDialog(TFPartition& dialog, std::function<void()> step, const char* button = "FBOk") {
  WhenFilled(dialog, [&dialog, step, button] {
    step();
    if (dialog.isVisible() && button) dialog.findChild<QPushButton*>(button)->click();
    // OK may be refused by one of the dialog's checks and leave it open. Cancel then ends the
    // modal loop, and the caller sees Rejected instead of a test that hangs.
    if (dialog.isVisible()) dialog.findChild<QPushButton*>("FBCancel")->click();
  });
  return dialog.exec();
}

}  // namespace

// Qt Test calls the private slots one by one, and a slot with a matching _data function once for
// each row. The class has no fields: each test builds its own table and dialogs, so the tests can
// run singly or in any order.
class PartitionDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows cover an ID that is in the list, one whose expected row is named as the later one,
  // and one that is not in the list. The last falls back to row 0.
  void typeChooser_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("row");
    QTest::newRow("E4 picks the later row") << 0xE4 << "E4: SpeedStor extended";
    QTest::newRow("unknown 2A leaves row 0") << 0x2A << "00: Unused";
    QTest::newRow("0B") << 0x0B << "0B: FAT 32";
  }
  void typeChooser() {
    QFETCH(int, id);
    QFETCH(QString, row);
    TFSelectID dialog;
    // The exact row count is fixed here. Adding or removing a type in the list means changing this
    // number, and perhaps the rows picked by index below.
    QCOMPARE(dialog.ListBox()->count(), 104);
    dialog.SelectedID = static_cast<std::uint8_t>(id);
    // The inner timer is queued before the checks. If the QCOMPARE fails, the lambda returns
    // without clicking Cancel, and the timer then closes the dialog so that exec() can return.
    // With the dialog as its context, the timer is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(0, &dialog, [&dialog] {
        if (dialog.isVisible()) dialog.done(QDialog::Rejected);
      });
      QCOMPARE(dialog.ListBox()->currentItem()->text(), row);
      // Cancel still writes the selected row's ID.
      dialog.ListBox()->setCurrentRow(5);
      dialog.findChild<QPushButton*>("FBCancel")->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // The first two characters of a row are its ID in hex. The row chosen just before Cancel, not
    // the ID set before exec(), must be what SelectedID now holds.
    QCOMPARE(QString::fromStdString(HexByte(dialog.SelectedID)), dialog.ListBox()->item(5)->text().left(2));
  }

  void typeChooserDoubleClickIsOk() {
    TFSelectID dialog;
    QTimer::singleShot(0, [&] {
      QListWidgetItem* item = dialog.ListBox()->item(10);
      dialog.ListBox()->setCurrentItem(item);
      // If the double click does not close the dialog, this ends it with Rejected, so the Accepted
      // check after exec() fails instead of the test waiting forever.
      QTimer::singleShot(0, &dialog, [&dialog] {
        if (dialog.isVisible()) dialog.done(QDialog::Rejected);
      });
      // An item view receives its mouse events on the viewport, and visualItemRect gives
      // coordinates in that viewport. Events sent to the list widget itself would not match this
      // position.
      const QRect rect = dialog.ListBox()->visualItemRect(item);
      QTest::mouseClick(dialog.ListBox()->viewport(), Qt::LeftButton, {}, rect.center());
      QTest::mouseDClick(dialog.ListBox()->viewport(), Qt::LeftButton, {}, rect.center());
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(HexByte(dialog.SelectedID)), dialog.ListBox()->item(10)->text().left(2));
  }

  // Runs the analysis box alone, without Forms: it needs only the table and the index. The three
  // calls take the path with limits from the table, the fallback when the table reports a failure,
  // and the refusal when there is no entry to read.
  void resizeAnalysis() {
    // The holder owns the table through a base pointer. The cast pointer is only a second view of
    // the same object for setting the limits, and it is valid as long as the holder keeps that
    // table.
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, 100, 16, 63));
    auto* table = static_cast<LimitTable*>(holder.get());
    table->Put(0, 0x06, 63, 16 * 63 * 10 - 1);
    TFSearchPartParam box;
    box.TableRef = &holder;
    box.Index = 0;
    table->Min = 1000;
    table->Max = 5000;
    QCOMPARE(box.ShowModal(), int(QDialog::Accepted));
    QCOMPARE(box.MinSize, 1000u);
    QCOMPARE(box.MaxSize, 5000u);
    QVERIFY(!box.isVisible());
    // Without an analysis: the current size up to the whole table range.
    table->LimitsResult = rc::GeneralFailure;
    // A failed limit query still counts as success for the box. Callers get the fallback limits
    // and cannot tell the difference from the result.
    QCOMPARE(box.ShowModal(), int(QDialog::Accepted));
    // Both ends belong to the entry: sectors 63 to 10079 make 10079 - 63 + 1 = 10017 sectors,
    // which is 16 * 63 * 10 - 63.
    QCOMPARE(box.MinSize, 16u * 63 * 10 - 63);
    QCOMPARE(box.MaxSize, table->LastSector - table->FirstSector + 1);
    box.Index = 15;  // the entry cannot be read
    QCOMPARE(box.ShowModal(), int(QDialog::Rejected));
  }

  void showFillsTheFields_data() {
    QTest::addColumn<bool>("used");
    QTest::addColumn<int>("cylinders");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("unit");
    QTest::newRow("free index") << false << 1000 << "Neue Partition hinzufügen" << "MB";
    QTest::newRow("existing entry") << true << 1000 << "Eigenschaften von Partition" << "MB";
    QTest::newRow("30000 MB in GB") << false << 3830 << "Neue Partition hinzufügen" << "GB";  // 3830*255*63 >> 11 >= 30000
    // 3800 * 255 * 63 is 61,047,000 sectors, and shifted right by 11 that is 29,808 MB, just under
    // the limit. The row above gives 30,043 MB, so the two rows enclose the point where the unit
    // changes.
    QTest::newRow("below 30000 MB") << false << 3800 << "Neue Partition hinzufügen" << "MB";
  }
  void showFillsTheFields() {
    QFETCH(bool, used);
    QFETCH(int, cylinders);
    QFETCH(QString, caption);
    QFETCH(QString, unit);
    Forms forms;
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, static_cast<std::uint16_t>(cylinders), 255, 63));
    auto* table = static_cast<LimitTable*>(holder.get());
    // For the existing entry this forces the fallback limits, from the current size up to the
    // whole range. They differ, so the dialog allows a resize. A new entry does not depend on them
    // in what is checked here.
    table->LimitsResult = rc::GeneralFailure;
    const std::uint32_t cyl = 255 * 63;
    if (used) table->Put(1, 0x0B, 10 * cyl, 20 * cyl - 1, Oem("DATEN"));
    table->Put(2, 0x06, 30 * cyl, 40 * cyl - 1);  // unnamed: its panel's hint names it "Partition"
    TFPartition& dialog = forms.partition;
    dialog.TableRef = &holder;
    dialog.Index = 1;
    // Mode 0 stands for a new partition and 1 for an existing one. The dialog itself may raise 1
    // to 2 while it opens, so Mode has to be set again before each run.
    dialog.Mode = used ? 1 : 0;
    RunDialog(dialog, [&] {
      QCOMPARE(dialog.windowTitle(), caption);
      QCOMPARE(dialog.SizeUnit()->text(), unit);
      // Heads and cylinders count from 0, so 255 heads end at 254 and the last cylinder is one
      // below the count. Sectors count from 1.
      QCOMPARE(dialog.Field("FFirstHead")->maximum(), 254);
      QCOMPARE(dialog.Field("FFirstSector")->minimum(), 1);
      QCOMPARE(dialog.Field("FLastCylinder")->maximum(), cylinders - 1);
      if (used) {
        QCOMPARE(dialog.IdField()->text(), QString("0B"));
        QCOMPARE(dialog.NameField()->text(), QString("DATEN"));
        // The entry covers sectors 10 * cyl to 20 * cyl - 1. The last one still lies on cylinder
        // 19, not 20.
        QCOMPARE(dialog.Field("FFirstCylinder")->value(), 10);
        QCOMPARE(dialog.Field("FLastCylinder")->value(), 19);
        // Mode 2 after the fallback analysis: the end may move, the start not.
        QVERIFY(!dialog.Field("FFirstCylinder")->isEnabled());
        QVERIFY(dialog.Field("FLastCylinder")->isEnabled());
        QCOMPARE(dialog.Mode, std::uint8_t{2});
      } else {
        // A new partition starts out as type 06. On cylinder 0 it begins at head 1, which leaves
        // the first track of 63 sectors free.
        QCOMPARE(dialog.IdField()->text(), QString("06"));
        QCOMPARE(dialog.Field("FFirstCylinder")->value(), 0);
        QCOMPARE(dialog.Field("FFirstHead")->value(), 1);
        QVERIFY(dialog.Field("FFirstCylinder")->isEnabled());
      }
      QVERIFY(dialog.BarPanels[1] && dialog.BarPanels[1]->isVisible());
      QVERIFY(dialog.BarPanels[2] && dialog.BarPanels[2]->isVisible());
      // One blank after the ordinal, as in the table window's bar.
      QCOMPARE(dialog.BarPanels[2]->toolTip(), QString("3. Partition"));
    }, "FBCancel");
    // Can only be checked after RunDialog: inside the step the panels are still needed, and
    // WhenFilled takes a panel that exists as the sign that the dialog is filled.
    QVERIFY(dialog.BarPanels[1] == nullptr);  // freed when the dialog hid
  }

  // Min = Max: no resize, only name and type may change.
  void equalLimitsKeepModeOne() {
    Forms forms;
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, 100, 16, 63));
    auto* table = static_cast<LimitTable*>(holder.get());
    table->Put(0, 0x06, 63, 16 * 63 * 10 - 1);
    // The entry runs from sector 63 to 10079, so it has exactly 10017 sectors. With both limits
    // equal to its present size there is no room to move the end, and the dialog stays in mode 1.
    table->Min = table->Max = 16 * 63 * 10 - 63;
    TFPartition& dialog = forms.partition;
    dialog.TableRef = &holder;
    dialog.Index = 0;
    dialog.Mode = 1;
    RunDialog(dialog, [&] {
      QCOMPARE(dialog.Mode, std::uint8_t{1});
      QVERIFY(!dialog.Field("FLastCylinder")->isEnabled());
      QVERIFY(!dialog.Field("FSize")->isEnabled());
    });
  }

  // A disk with more than 32,767 cylinders: the entry's values survive the dialog unchanged.
  void largeCylindersRoundTrip() {
    Forms forms;
    // 60000 fits the unsigned 16-bit cylinder count of the drive record, but 40000 and 49999 do
    // not fit a signed 16-bit number. Any step that narrowed a cylinder to one would change the
    // entry here.
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, 60000, 16, 63));
    auto* table = static_cast<LimitTable*>(holder.get());
    table->LimitsResult = rc::GeneralFailure;
    const std::uint32_t cyl = 16 * 63;
    table->Put(0, 0x0C, 40000 * cyl, 50000 * cyl - 1, Oem("GROSS"));
    TFPartition& dialog = forms.partition;
    dialog.TableRef = &holder;
    dialog.Index = 0;
    dialog.Mode = 1;
    QCOMPARE(RunDialog(dialog, [&] {
      QCOMPARE(dialog.Field("FFirstCylinder")->value(), 40000);
      QCOMPARE(dialog.Field("FLastCylinder")->text(), QString("49.999"));
    }), int(QDialog::Accepted));
    // OK turns cylinder, head and sector back into sector numbers. Getting the same First and Last
    // shows that opening the dialog and accepting it loses nothing, even though the size field
    // shows whole units only.
    QCOMPARE(dialog.Entry.First, 40000 * cyl);
    QCOMPARE(dialog.Entry.Last, 50000 * cyl - 1);
    QCOMPARE(dialog.Entry.ID, std::uint8_t{0x0C});
  }

  void sizeAndPercentEdits() {
    Forms forms;
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, 1000, 16, 63));
    TFPartition& dialog = forms.partition;
    dialog.TableRef = &holder;
    dialog.Index = 0;
    dialog.Mode = 0;
    const std::uint32_t cyl = 16 * 63;
    RunDialog(dialog, [&] {
      // 100 MB from cylinder 0 head 1 ends on the end of its cylinder.
      Type(dialog.Field("FSize"), "100");
      // A megabyte is 2048 sectors, so 100 MB from sector 63 ends at 63 + 204800 - 1 = 204862.
      // That is within cylinder 203, and the end is moved up to the last sector of that cylinder,
      // 203/15/63.
      const std::uint32_t last = 63 + (100u << 11) - 1;
      QCOMPARE(dialog.Field("FLastCylinder")->value(), int(last / cyl));
      QCOMPARE(dialog.Field("FLastHead")->value(), 15);
      QCOMPARE(dialog.Field("FLastSector")->value(), 63);
      // 300 % becomes the maximum (100 after a field change).
      Type(dialog.Field("FLastCylinder"), "10");
      // The text is set directly instead of being typed, so this takes another way into the field
      // than the key events do. The limit must hold here as well.
      dialog.Field("FSizePerCent")->lineEdit()->setText("300");
      QCOMPARE(dialog.Field("FSizePerCent")->Position(), dialog.Field("FSizePerCent")->maximum());
      // 50 %: the end moves to the end of the cylinder before the computed end.
      Type(dialog.Field("FSizePerCent"), "50");
      // The percentage counts from the 1,007,937 sectors without the first track. Half of that is
      // 503,968, so the computed end is sector 504030, on cylinder 500. A percentage moves the end
      // down to the cylinder before, here 499, while a size moves it up to the end of its own
      // cylinder. The size field then shows 246 MB.
      const std::uint32_t base = 1000 * cyl - 63;
      const std::uint32_t computed = 63 + static_cast<std::uint32_t>(base * 0.5) - 1;
      QCOMPARE(dialog.Field("FLastCylinder")->value(), int(computed / cyl) - 1);
      QCOMPARE(dialog.Field("FSize")->value(), int((computed - 63 + 1) >> 11));
    }, "FBCancel");
  }

  // What a field shows after keys typed into it, on a 16/63 disk of 500 cylinders whose one
  // partition ends on cylinder 99 (a new partition from cylinder 100, at most 196 MB). A number
  // above the maximum is the maximum at once; one below the minimum shows the minimum once the
  // field loses the focus; no field takes more digits than its limit.
  void typedNumbersKeepToTheRange_data() {
    QTest::addColumn<int>("cylinders");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");      // the field right after typing
    QTest::addColumn<QString>("shown");     // start and end after Tab
    QTest::addColumn<QString>("size");      // size and percent after Tab
    const QString start = "100/0/1 ";
    // The free space is 400 cylinders, 403,200 sectors or 196 whole MB. 196 MB from sector 100800
    // end at sector 502207, on cylinder 498, which is filled up to 498/15/63. The last cylinder
    // stays unused because the size is cut to whole megabytes.
    QTest::newRow("size above the maximum") << 500 << "FSize" << QStringList{"99999999"} << "196" << start + "498/15/63" << "196 80";
    QTest::newRow("size 999") << 500 << "FSize" << QStringList{"999"} << "196" << start + "498/15/63" << "196 80";
    // 80 percent of 503,937 sectors is 403,149, which would end on cylinder 499. The step back to
    // the cylinder before gives 498, the same end as the size rows reach by rounding up.
    QTest::newRow("percent 300") << 500 << "FSizePerCent" << QStringList{"300"} << "80" << start + "498/15/63" << "196 80";
    // The start is cut to the last cylinder and the end stays there. One cylinder is 1008 sectors,
    // less than half a megabyte, so both the size and the percentage show 0.
    QTest::newRow("start cylinder 99999") << 500 << "FFirstCylinder" << QStringList{"99999"} << "499" << "499/0/1 499/15/63" << "0 0";
    QTest::newRow("sector 0 shows 1 on Tab") << 500 << "FFirstSector" << QStringList{"0"} << "0" << start + "499/15/63" << "196 80";
    // The minimum of the end cylinder is 0, which lies before the start on cylinder 100. The field
    // accepts that and the size shows 0. Refusing such a range is left to the check on OK.
    QTest::newRow("empty end cylinder shows its minimum") << 500 << "FLastCylinder" << QStringList{} << "" << start + "0/15/63" << "0 0";
    // The sixth digit is dropped while typing, and the separator appears only after Tab. Cylinders
    // 100 to 12345 are 12,246 cylinders or 12,343,968 sectors, which gives 6,027 MB.
    QTest::newRow("end cylinder takes five digits") << 60000 << "FLastCylinder" << QStringList{"123456"} << "12345" << start + "12.345/15/63" << "6.027 20";
  }
  void typedNumbersKeepToTheRange() {
    QFETCH(int, cylinders);
    QFETCH(QString, field);
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, size);
    Forms forms;
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, static_cast<std::uint16_t>(cylinders), 16, 63));
    static_cast<LimitTable*>(holder.get())->Put(0, 0x06, 63, 100 * 16 * 63 - 1);
    TFPartition& dialog = forms.Aim(holder, 1, 0);
    RunDialog(dialog, [&] {
      ActivateWindow(dialog);
      TUpDownEdit* edit = dialog.Field(qPrintable(field));
      // Empties the field and leaves the focus in it. PressKeys is given no widget, so the keys
      // that follow depend on that focus and on the window being active.
      Type(edit, "");
      PressKeys(keys);
      // Compared before Tab, because leaving the field is what replaces a number that is too low.
      // Here the raw "0" or the empty text must still be there.
      QCOMPARE(edit->text(), text);
      PressKeys({"Tab"});
      QCOMPARE(ShownChs(dialog), shown);
      QCOMPARE(dialog.Field("FSize")->text() + ' ' + dialog.Field("FSizePerCent")->text(), size);
    }, "FBCancel");
  }

  // Only a change the user makes reaches the handlers: after 50 MB typed into the size, the
  // percent field that shows 10 % does not move the end when it gets and loses the focus or takes
  // Enter; OK stores what the fields show. The arrows change a field as typing does.
  void onlyChangesReachTheHandlers_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("lastCylinder");
    // 50 MB from cylinder 804 end at sector 810432 + 102400 - 1 = 912831, on cylinder 905. If the
    // percent field applied its displayed 10 percent, the end would move to cylinder 902, so 905
    // shows that its handler did not run.
    QTest::newRow("Enter") << QStringList{"50", "Enter"} << 905;
    QTest::newRow("Tab, Enter") << QStringList{"50", "Tab", "Enter"} << 905;
    // Up is pressed while the focus is still in the size field and makes 51 MB of the 50. The end
    // becomes sector 914879, on cylinder 907.
    QTest::newRow("Up, Enter") << QStringList{"50", "Up", "Enter"} << 907;
  }
  void onlyChangesReachTheHandlers() {
    QFETCH(QStringList, keys);
    QFETCH(int, lastCylinder);
    Forms forms;
    const std::uint32_t cyl = 16 * 63;
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, 1000, 16, 63));
    static_cast<LimitTable*>(holder.get())->Put(0, 0x06, 63, 804 * cyl - 1);
    TFPartition& dialog = forms.Aim(holder, 1, 0);
    QString shown;
    const int result = RunDialog(dialog, [&] {
      ActivateWindow(dialog);
      Type(dialog.Field("FSize"), "");
      PressKeys(keys.mid(0, 1));
      QCOMPARE(ShownChs(dialog), QString("804/0/1 905/15/63"));
      QCOMPARE(dialog.Field("FSizePerCent")->text(), QString("10"));
      // Presses what lies between the first key and the closing Enter. For a row of two keys the
      // length is 0 and nothing is pressed. Enter comes separately so that the fields can be read
      // while the dialog is still open.
      PressKeys(keys.mid(1, keys.size() - 2));
      shown = ShownChs(dialog);
      PressKeys({"Enter"});
    }, nullptr);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(shown, QString("804/0/1 %1/15/63").arg(lastCylinder));
    QCOMPARE(dialog.Entry.First, 804 * cyl);
    QCOMPARE(dialog.Entry.Last, (lastCylinder + 1) * cyl - 1);
  }

  // OK with a number below the minimum still in a field: the field shows the minimum before the
  // checks (here the question on an end within its cylinder, answered No, then Yes), and that is
  // what is stored.
  void okShowsAndStoresTheMinimum() {
    Forms forms;
    RecordingMessages messages;
    // The answers are used in order. No goes to the OK click inside the step and keeps the dialog
    // open; Yes goes to the OK click that RunDialog makes afterwards.
    messages.Answers = {idbtn::No, idbtn::Yes};
    const std::uint32_t cyl = 16 * 63;
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, 100, 16, 63));
    TFPartition& dialog = forms.Aim(holder, 0, 0);
    QCOMPARE(RunDialog(dialog, [&] {
      Type(dialog.Field("FLastCylinder"), "9");
      Type(dialog.Field("FLastSector"), "0");
      QCOMPARE(dialog.Field("FLastSector")->text(), QString("0"));
      dialog.findChild<QPushButton*>("FBOk")->click();
      QVERIFY(dialog.isVisible());
      QCOMPARE(ShownChs(dialog), QString("0/1/1 9/15/1"));
    }), int(QDialog::Accepted));
    QCOMPARE(messages.Boxes.size(), std::size_t{2});
    // The stored end is 9/15/1. Sectors count from 1, so sector 1 adds nothing: 9 * 1008 + 15 * 63
    // = 10017.
    QCOMPARE(dialog.Entry.Last, 9 * cyl + 15 * 63);
  }

  void headRule_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("cylinder");
    QTest::addColumn<int>("head");
    QTest::newRow("cylinder 0 starts at head 1") << 0 << 0 << 1;
    QTest::newRow("leaving cylinder 0 goes to head 0") << 0 << 5 << 0;
    QTest::newRow("a logical drive keeps head 1") << 2 << 5 << 1;
  }
  void headRule() {
    QFETCH(int, kind);
    QFETCH(int, cylinder);
    QFETCH(int, head);
    Forms forms;
    TTableHolder holder = std::make_unique<LimitTable>(static_cast<std::uint8_t>(kind), 0x80, DriveRecord(0x80, 100, 16, 63));
    TFPartition& dialog = forms.partition;
    dialog.TableRef = &holder;
    dialog.Index = 0;
    dialog.Mode = 0;
    RunDialog(dialog, [&] {
      // Starts from cylinder 3 so that typing the target is a real change, for 0 as well. The head
      // is then set to the value the rule must change, 0 before going to cylinder 0 and 1 before
      // going to 5. For a logical drive it is set to 1, which must survive.
      Type(dialog.Field("FFirstCylinder"), "3");
      if (cylinder == 0) {
        dialog.Field("FFirstHead")->SetQuietly(0);
        Type(dialog.Field("FFirstCylinder"), "0");
      } else {
        dialog.Field("FFirstHead")->SetQuietly(1);
        Type(dialog.Field("FFirstCylinder"), QString::number(cylinder));
      }
      QCOMPARE(dialog.Field("FFirstHead")->value(), head);
    }, "FBCancel");
  }

  // The checks on OK: text of the box, the field that gets the focus, whether the dialog closes.
  void checksOnOk_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QList<int>>("fields");  // start c,h,s  end c,h,s
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("closes");
    const int Y = idbtn::Yes, N = idbtn::No;
    // The table already has an entry on cylinders 10 to 14, and the rows place the new range
    // around it. Only the two questions read the answer; it is filled in for the other rows
    // without effect.
    QTest::newRow("fine") << 0 << "06" << QList<int>{20, 0, 1, 29, 15, 63} << N << "" << "" << true;
    // Cylinders 5 to 12 take in 10 to 12 of the existing entry. Both ends sit on cylinder borders,
    // so no other check has a reason to speak up first.
    QTest::newRow("1 overlap") << 0 << "06" << QList<int>{5, 0, 1, 12, 15, 63} << N
                               << "Die Eingaben überschneiden sich mit einer anderen Partition!" << "" << false;
    QTest::newRow("2 first track") << 0 << "06" << QList<int>{0, 0, 5, 2, 15, 63} << N
                                   << "Die erste Partition darf erst auf Zylinder 0, Kopf 1, Sector 1 anfangen!" << "FFirstHead" << false;
    QTest::newRow("3 extended start") << 0 << "05" << QList<int>{20, 0, 2, 29, 15, 63} << N
                                      << "Erweiterte Partitionen müssen auf Kopf 0 und Sector 1 anfangen!" << "FFirstSector" << false;
    QTest::newRow("4 extended end") << 0 << "0F" << QList<int>{20, 0, 1, 29, 14, 63} << N
                                    << "Erweiterte Partitionen müssen am Ende eines Zylinders enden!" << "FLastHead" << false;
    QTest::newRow("5 start question No") << 0 << "06" << QList<int>{20, 2, 1, 29, 15, 63} << N
                                         << "Üblicher Weise beginnen Partitionen am Anfang eines Zylinders. Wollen Sie dennoch die Werte beibehalten?"
                                         << "FFirstHead" << false;
    // Same input as the row before, with only the answer changed. The focus column has no effect
    // here, since it is compared only when the dialog stays open.
    QTest::newRow("5 start question Yes") << 0 << "06" << QList<int>{20, 2, 1, 29, 15, 63} << Y
                                          << "Üblicher Weise beginnen Partitionen am Anfang eines Zylinders. Wollen Sie dennoch die Werte beibehalten?"
                                          << "FFirstHead" << true;
    QTest::newRow("6 end question") << 0 << "06" << QList<int>{20, 0, 1, 29, 15, 60} << N
                                    << "Üblicher Weise enden Partitionen am Ende eines Zylinders. Wollen Sie dennoch die Werte beibehalten?"
                                    << "FLastHead" << false;
    QTest::newRow("7 end before start") << 0 << "06" << QList<int>{20, 0, 1, 19, 15, 63} << N
                                        << "Das Ende der Partition liegt vor dem Anfang!" << "FLastCylinder" << false;
    // A logical drive starts on head 1, so check 3 refuses an extended type before check 10.
    QTest::newRow("extended type in kind 2") << 2 << "05" << QList<int>{20, 1, 1, 29, 15, 63} << N
                                             << "Erweiterte Partitionen müssen auf Kopf 0 und Sector 1 anfangen!" << "" << false;
    QTest::newRow("11 second extended") << 1 << "0F" << QList<int>{20, 0, 1, 29, 15, 63} << N
                                        << "Es existsiert bereits eine erweiterte Partition auf dieser Festplatte!" << "FID" << false;
  }
  void checksOnOk() {
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(QList<int>, fields);
    QFETCH(int, answer);
    QFETCH(QString, box);
    QFETCH(QString, focus);
    QFETCH(bool, closes);
    Forms forms;
    RecordingMessages messages;
    messages.Answers = {answer};
    const std::uint32_t cyl = 16 * 63;
    TTableHolder holder = std::make_unique<LimitTable>(static_cast<std::uint8_t>(kind), 0x80, DriveRecord(0x80, 100, 16, 63));
    auto* table = static_cast<LimitTable*>(holder.get());
    // In kind 1 the existing entry is itself extended, which is what makes a second extended type
    // an error. In the other kinds it is an ordinary partition that matters only for overlaps.
    table->Put(0, kind == 1 ? 0x05 : 0x06, 10 * cyl, 15 * cyl - 1);
    TFPartition& dialog = forms.partition;
    dialog.TableRef = &holder;
    dialog.Index = 1;
    dialog.Mode = 0;
    bool stillOpen = false;
    QString focused;
    const int result = RunDialog(dialog, [&] {
      const char* names[] = {"FFirstCylinder", "FFirstHead", "FFirstSector", "FLastCylinder", "FLastHead", "FLastSector"};
      for (int i = 0; i < 6; ++i) {
        // A disabled field keeps the value the dialog gave it, as a user could not change it
        // either. The values are not typed, because typing a start cylinder can change the head,
        // as headRule shows.
        if (!dialog.Field(names[i])->isEnabled()) continue;
        dialog.Field(names[i])->SetQuietly(fields[i]);
      }
      dialog.IdField()->setText(id);
      dialog.findChild<QPushButton*>("FBOk")->click();
      // State and focus are read right after the click. Once the step returns, RunDialog presses
      // Cancel on a dialog that is still open, and both would be lost.
      stillOpen = dialog.isVisible();
      if (dialog.focusWidget()) focused = dialog.focusWidget()->objectName();
    }, nullptr);
    QCOMPARE(messages.Texts(), box.isEmpty() ? QStringList{} : QStringList{box});
    QCOMPARE(!stillOpen, closes);
    QCOMPARE(result == QDialog::Accepted, closes);
    if (!focus.isEmpty() && !closes) QCOMPARE(focused, focus);
  }

  // An entry of 0 sectors owns no sector: the range over its start (and the sector before it)
  // closes the dialog without the overlap box.
  void anEntryOfNoSectorsOverlapsNothing() {
    Forms forms;
    RecordingMessages messages;
    const std::uint32_t cyl = 16 * 63;
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, 100, 16, 63));
    auto* table = static_cast<LimitTable*>(holder.get());
    table->Put(0, 0x06, 10 * cyl, 15 * cyl - 1);
    // Last is one below First, so the size Last - First + 1 is 0. The new range, cylinders 20 to
    // 29, runs right across this position at cylinder 25.
    table->Put(2, 0x06, 25 * cyl, 25 * cyl - 1);
    TFPartition& dialog = forms.partition;
    dialog.TableRef = &holder;
    dialog.Index = 1;
    dialog.Mode = 0;
    const int result = RunDialog(dialog, [&] {
      const char* names[] = {"FFirstCylinder", "FFirstHead", "FFirstSector", "FLastCylinder", "FLastHead", "FLastSector"};
      const int fields[] = {20, 0, 1, 29, 15, 63};
      for (int i = 0; i < 6; ++i) dialog.Field(names[i])->SetQuietly(fields[i]);
      dialog.IdField()->setText("06");
      dialog.findChild<QPushButton*>("FBOk")->click();
    }, nullptr);
    QCOMPARE(messages.Texts(), QStringList{});
    QCOMPARE(result, int(QDialog::Accepted));
  }

  void minimumSizeBoxHasHelp() {
    Forms forms;
    RecordingMessages messages;
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, 100, 16, 63));
    auto* table = static_cast<LimitTable*>(holder.get());
    const std::uint32_t cyl = 16 * 63;
    table->Put(0, 0x06, 10 * cyl, 20 * cyl - 1);
    // The entry has ten cylinders and may not shrink, but the larger maximum still allows a
    // resize. From cylinder 10, the earliest permitted end is sector 20 * cyl - 1, or 19/15/63,
    // the position the message names.
    table->Min = 10 * cyl;
    table->Max = 30 * cyl;
    TFPartition& dialog = forms.partition;
    dialog.TableRef = &holder;
    dialog.Index = 0;
    dialog.Mode = 1;
    RunDialog(dialog, [&] {
      // The end 18/15/63 leaves nine cylinders, one fewer than the minimum. It is on a cylinder
      // border, so the question about an uneven end does not come into play.
      dialog.Field("FLastCylinder")->SetQuietly(18);
      dialog.findChild<QPushButton*>("FBOk")->click();
      QVERIFY(dialog.isVisible());
    }, "FBCancel");
    QCOMPARE(messages.Texts(), QStringList{"Die Partition muß mindestens bei Zylinder 19, Kopf 15, Sector 63 enden!"});
    QVERIFY(messages.Boxes[0].HasHelp);
    QCOMPARE(messages.Boxes[0].HelpContext, 352);
  }

  // The type field takes hex digits only (at most two); an empty field keeps the dialog open.
  void typeFieldValidator() {
    Forms forms;
    RecordingMessages messages;
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, 100, 16, 63));
    TFPartition& dialog = forms.partition;
    dialog.TableRef = &holder;
    dialog.Index = 0;
    dialog.Mode = 0;
    RunDialog(dialog, [&] {
      dialog.IdField()->clear();
      // The 1 is taken, g is refused as no hex digit, 0 fills the second place and 5 no longer
      // fits. A refused key does not stop the ones after it.
      QTest::keyClicks(dialog.IdField(), "1g05");
      QCOMPARE(dialog.IdField()->text(), QString("10"));
      dialog.IdField()->clear();
      QTest::keyClicks(dialog.IdField(), "b");
      QCOMPARE(dialog.IdField()->text(), QString("B"));
      dialog.IdField()->clear();
      // An empty type is refused without a message box. The only sign is the focus, which goes to
      // the type field.
      dialog.findChild<QPushButton*>("FBOk")->click();
      QVERIFY(dialog.isVisible());
      QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.IdField()));
    }, "FBCancel");
    QVERIFY(messages.Boxes.empty());
  }

  // Cancel still writes the fields into Entry; the name goes back as CP850, 16 characters.
  void cancelStillFillsTheEntry() {
    Forms forms;
    TTableHolder holder = std::make_unique<LimitTable>(0, 0x80, DriveRecord(0x80, 100, 16, 63));
    TFPartition& dialog = forms.partition;
    dialog.TableRef = &holder;
    dialog.Index = 0;
    dialog.Mode = 0;
    QCOMPARE(RunDialog(dialog, [&] {
      dialog.NameField()->setText("Größe~1");
      dialog.IdField()->setText("0C");
      dialog.Field("FLastCylinder")->SetQuietly(7);
    }, "FBCancel"), int(QDialog::Rejected));
    QCOMPARE(dialog.Entry.Name, Oem("Größe~1"));
    QCOMPARE(dialog.Entry.ID, std::uint8_t{0x0C});
    // Only the end cylinder is changed. Head and sector keep the 15 and 63 the dialog filled in,
    // so the entry ends with the last sector of cylinder 7, 8 * 1008 - 1 = 8063.
    QCOMPARE(dialog.Entry.Last, 8u * 16 * 63 - 1);
  }
};

// Supplies main() with an application object, which the widgets need, and runs the class above.
// The class is declared in a source file, so its generated meta-object code has to be included
// right after it.
QTEST_MAIN(PartitionDialogsTest)
#include "partition_dialogs_test.moc"
