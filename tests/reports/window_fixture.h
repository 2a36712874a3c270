#pragma once
// The whole window program on a fresh sample warehouse in a scratch folder, for the tests
// that use it as a user would: the program started with the interactive reports attached,
// the scripted interaction answering its forms, and the few moves every such test makes
// (the chooser, drops on the report grid's view, commands, the status bar panels).
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/forms/shell_windows.h"
#include "display/drag_values.h"
#include "display/star_display.h"
#include "engine/engine.h"
#include "grid/view/grid_table_model.h"
#include "grid/view/grid_view.h"
#include "layout/column_build.h"
#include "reports/chooser.h"
#include "reports/forms/copy_report_form.h"
#include "shell/headless.h"
#include "shell/report_window.h"
#include "shell/startup.h"
#include "tests/reports/window_results.h"
#include "tests/support/test_env.h"
#include "tools/sample.h"
#include "tools/sample_reports.h"
#include "ui/scripted_interaction.h"

namespace vl::reports::test {

// The sample warehouse a test starts on.
struct SampleSpec {
    int factRows = 300;
    bool sideTables = true;
    // The shipped sample reports, written into <folder>/Query.
    bool sampleReports = false;
};

// How the program is started on the sample.
struct ProgramSpec {
    // The report folder of the settings (the sample folder, or its Query folder).
    QString queryFolder{};
    // Where the program's own file is said to be (its folder holds its settings and logs).
    QString programFile{};
    QStringList printerFonts = {QStringLiteral("Courier")};
    // The program's settings store and its settings step, instead of settings set directly.
    bool shellSettings = false;
    // Runs on the session before the interactive reports attach.
    std::function<void(window::Session&)> beforeAttach{};
    // The window on screen: resized when `size` is valid, shown, and with `settle` its
    // pending events processed.
    QSize size{};
    bool show = false;
    bool settle = false;
};

class WindowFixture : public ::testing::Test {
  protected:
    // The program's start-up steps on the fixture's folder: the shell's metadata store and
    // data workspace, its settings step or settings that point into the folder, and the
    // interactive report window (after `beforeAttach`).
    class FixtureSteps final : public window::StartupSteps {
      public:
        FixtureSteps(WindowFixture& f, const ProgramSpec& spec)
            : f_(f),
              shellSettings_(spec.shellSettings),
              queryFolder_(spec.queryFolder),
              beforeAttach_(spec.beforeAttach) {}
        void prepareSample(window::Session&) override {}
        void createMetadataStore(window::Session& s) override { window::createMetaStore(s); }
        void setupRegistryInfo(window::Session& s) override {
            if (shellSettings_) {
                window::shellSetupRegistryInfo(s);
                return;
            }
            s.settings.metadataPath = f_.folder + "/VLMETA.MDB";
            s.settings.systemDB = f_.folder + "/NodalGrp.MDW";
            s.settings.localQueryPath = queryFolder_;
            s.engine->setSystemDB(s.settings.systemDB);
            s.meta->OpenMetaWkSpc();
            window::applyPrintSettings(s);
        }
        void openEnvironment(window::Session& s) override { window::openDataEnvironment(s); }
        void attachSubsystems(window::Session& s) override {
            if (beforeAttach_) beforeAttach_(s);
            f_.work = &attachInteractiveReports(s);
        }
        int runHeadless(const window::StartupOptions&, const window::StartupServices&) override {
            ADD_FAILURE() << "the window fixture runs no scheduled work";
            return 1;
        }

      private:
        WindowFixture& f_;
        const bool shellSettings_;
        const QString queryFolder_;
        const std::function<void(window::Session&)> beforeAttach_;
    };

    // A scratch folder name of `prefix` and the running test's name.
    static QString testDirName(const QString& prefix) {
        return prefix +
               QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Generates the sample warehouse in the fresh scratch folder `dirName`: the fixture's
    // folder from then on.
    void makeSample(const QString& dirName, const SampleSpec& spec) {
        folder = vltest::freshDir(dirName);
        sample::SampleOptions o;
        o.folder = folder;
        o.factRows = spec.factRows;
        o.sideTables = spec.sideTables;
        sample::generate(o);
        if (spec.sampleReports)
            sample::writeSampleReports(folder + "/Query", folder + "/VLMETA.MDB");
    }

    // Starts the program on the fixture's folder. The caller owns the session; `session`
    // and `work` point into it.
    std::unique_ptr<window::Session> start(const ProgramSpec& spec) {
        window::StartupServices sv;
        sv.probePrinter = [] { return true; };
        sv.printerFonts = [fonts = spec.printerFonts] { return fonts; };
        sv.createEngine = [] { return engine::createEngine(); };
        if (spec.shellSettings) {
            QSettings store(QStringLiteral("Velmora"), QStringLiteral("Velmora"));
            store.setValue("Metadata Path", folder + "/VLMETA.MDB");
            store.setValue("SystemDB", folder + "/NodalGrp.MDW");
            store.setValue("Local Query Path", spec.queryFolder);
            store.sync();
        }
        startupSteps = std::make_unique<FixtureSteps>(*this, spec);
        window::StartupOptions o;
        o.splash = false;
        int code = 0;
        auto s = window::startVelmora(ui, sv, *startupSteps, o, &code, spec.programFile);
        EXPECT_NE(s, nullptr) << code;
        session = s.get();
        if (s) {
            if (spec.size.isValid()) s->window->resize(spec.size);
            if (spec.show) s->window->show();
            if (spec.settle) QCoreApplication::processEvents();
        }
        return s;
    }

    layout::ReportGrid& grid() { return work->bench.grid(); }
    display::StarDisplay* starDisplay() {
        return dynamic_cast<display::StarDisplay*>(work->familyDisplay);
    }
    display::StarDisplay& star() { return *starDisplay(); }
    // The result rows the report grid shows.
    Shown shown() { return shownRows(grid()); }
    void trigger(const char* name) {
        session->window->actions().trigger(QString::fromLatin1(name));
    }
    bool enabled(const char* name) {
        return session->window->actions().action(QString::fromLatin1(name))->isEnabled();
    }
    // A status bar panel's text (empty before the program runs).
    QString panel(const QString& key) const {
        return session ? session->window->panels().panelText(key) : QString();
    }

    // The next report chooser is answered by `answer`.
    void onChooser(std::function<int(ReportChooser&)> answer) {
        ui.onForm("frmOpenRep", [answer = std::move(answer)](NamedForm& f) {
            return answer(static_cast<ChooserForm&>(f).chooser());
        });
    }
    // The chooser answers by choosing `family` with its New Report button; with
    // `chooserMustSucceed` the button must start the report.
    void chooseFamily(const QString& family) {
        onChooser([family, strict = chooserMustSucceed](ReportChooser& c) {
            c.nodeClick(c.tree().findKey(family));
            const bool started = c.cmdNewRep();
            if (strict) {
                EXPECT_TRUE(started);
            }
            return 1;
        });
    }
    // New Report on `family`, chosen in the chooser.
    void newReport(const QString& family) {
        chooseFamily(family);
        trigger("mnuNewReport");
        ASSERT_EQ(session->app.commandState, "SOME COLUMNS REPORT");
        ASSERT_EQ(session->app.familyName, family);
    }
    // The chooser picks the local report `file` (the first node of that file) with its open
    // button; `seen` looks at the chooser first.
    void chooseReportFile(const QString& file, std::function<void(ReportChooser&)> seen = {}) {
        onChooser([file, seen = std::move(seen)](ReportChooser& c) {
            if (seen) seen(c);
            for (int i = 0; i < c.tree().size(); ++i) {
                if (c.tree().node(i).tag.endsWith("|" + file)) {
                    c.nodeClick(i);
                    c.cmdOpenRep();
                    return 1;
                }
            }
            ADD_FAILURE() << "the chooser does not list " << file.toStdString();
            return 0;
        });
    }

    // The chooser opens the report whose node tag names the file `match` (the last such
    // node); with `orText` also a node whose text starts with `match`.
    void chooseReport(const QString& match, bool orText = false) {
        onChooser([match, orText](ReportChooser& c) {
            int found = -1;
            for (int i = 0; i < c.tree().size(); ++i) {
                const ChooserNode& n = c.tree().node(i);
                if (n.tag.endsWith("|" + match) || (orText && n.text.startsWith(match))) found = i;
            }
            EXPECT_GT(found, 0) << match.toStdString();
            if (found <= 0) return 0;
            c.nodeClick(found);
            EXPECT_TRUE(c.cmdOpenRep());
            return 1;
        });
    }

    // The statement the Show SQL window shows.
    QString sqlWindowText() {
        QString sql;
        ui.onForm("SQLform", [&sql](NamedForm& f) {
            auto& form = dynamic_cast<SqlForm&>(f);
            form.load();
            sql = form.box()->toPlainText();
            return 1;
        });
        trigger("mnuSQL");
        return sql;
    }
    // Copy Report to the file `file`, the dialog's other choices left as they are.
    void copyReportToFile(const QString& file) {
        ui.onForm("CopyReport", [file](NamedForm& f) {
            CopyReportLogic& l = static_cast<CopyReportForm&>(f).logic();
            l.load();
            l.fileNameFocused();
            l.options.fileName = file;
            l.ok();
            return 1;
        });
        trigger("mnuCopyReport");
    }

    // A drag of `text` entering `target` at `pos` and dropped there, as a real drag does.
    // Without `dropWhenRefused` a drag whose entry is refused is not dropped. True when
    // both the entry and the drop were accepted.
    static bool dragAndDrop(QWidget* target, const QString& text, QPoint pos,
                            bool dropWhenRefused = true) {
        QMimeData mime;
        mime.setText(text);
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted() && !dropWhenRefused) return false;
        QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }
    // Drops on the report grid's view at a viewport position.
    void dropOnGrid(const QString& text, QPoint pos) {
        dragAndDrop(work->area->view()->viewport(), text, pos);
    }
    void dropOnGrid(const layout::DragValues& drop, QPoint pos) {
        dropOnGrid(drop.toMimeText(), pos);
    }

    // A point inside report column `col` (grid column) of the view, or right of the last.
    QPoint inColumn(int col) {
        grid::GridView* v = work->area->view();
        auto* m = static_cast<grid::GridTableModel*>(v->model());
        const int vc = m->viewCol(col);
        return QPoint(v->columnViewportPosition(vc) + v->columnWidth(vc) / 2, 10);
    }
    QPoint rightOfLastColumn() {
        grid::GridView* v = work->area->view();
        auto* m = static_cast<grid::GridTableModel*>(v->model());
        const int vc = m->viewCol(grid().lastReportCol());
        return QPoint(v->columnViewportPosition(vc) + v->columnWidth(vc) + 15, 10);
    }

    // The star diagram's index of the dimension `table`.
    int dimensionIndex(const QString& table) {
        const FamilyModel& f = work->bench.family();
        for (int d = 0; d < f.dimensionCount(); ++d)
            if (f.dimensions[size_t(d)].name == table) return d;
        ADD_FAILURE() << table.toStdString();
        return 0;
    }
    // The list row of `entry` on the Fields or Groups tab of dimension `table`, that tab
    // shown; -1 (and a failure naming the entries there) when it is not listed.
    int listRow(const QString& table, const QString& entry, bool groups) {
        const int d = dimensionIndex(table);
        if (groups)
            star().GroupsTab(d);
        else
            star().FieldsTab(d);
        QListWidget* list = star().dimensionList(d);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().compare(entry, Qt::CaseInsensitive) == 0) return i;
        ADD_FAILURE() << entry.toStdString() << " not in " << [&] {
            QStringList all;
            for (int i = 0; i < list->count(); ++i) all << list->item(i)->text();
            return all.join('|').toStdString();
        }();
        return -1;
    }
    // The drag of a dimension list entry (a field on the Fields tab, a group on the
    // Groups tab) of the dimension `table`.
    display::DragValues dimensionDrag(const QString& table, const QString& entry, bool groups,
                                      bool shift = false) {
        const int row = listRow(table, entry, groups);
        const auto drag = star().DimensionList_MouseDown(dimensionIndex(table), row, shift);
        EXPECT_TRUE(drag) << entry.toStdString();
        return drag.value_or(display::DragValues{});
    }
    // The drag of the fact `field` from the star diagram's fact list.
    display::DragValues factDrag(const QString& field) {
        const QStringList& facts = work->bench.family().factList;
        int row = -1;
        for (int i = 0; i < facts.size(); ++i)
            if (facts[i].compare(field, Qt::CaseInsensitive) == 0) row = i;
        EXPECT_GE(row, 0) << field.toStdString();
        const auto drag = star().FamilyList_MouseDown(row, false);
        EXPECT_TRUE(drag);
        return drag.value_or(display::DragValues{});
    }

    QString folder;
    ScriptedInteraction ui;
    // Strict chooser answers: the chooser's buttons must succeed.
    bool chooserMustSucceed = false;
    // The session a fixture keeps for its tests (started in its SetUp), and the one running.
    std::unique_ptr<window::Session> kept;
    window::Session* session = nullptr;
    ReportWindow* work = nullptr;
    std::unique_ptr<FixtureSteps> startupSteps;  // the last start's
};

// Dark pixels of a widget as drawn now: its text, when it shows any.
inline int ink(QWidget* w) {
    const QImage img = w->grab().toImage();
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 100) ++dark;
    return dark;
}

}  // namespace vl::reports::test
