/*
 * Checks the metadata database, fetches the current family's connection data into the application
 * state and loads that family into a FamilyModel. OpenMetaWkSpc has to succeed first, because
 * OpenMetaDB opens the file through the workspace it creates. The work runs in Procedure steps
 * whose result says whether they went through; the code after a step closes what is still open and
 * turns that result into the return value. MetaStartup passes the set-up calls on to the same
 * handler.
 */
#include "metadata/meta_handler.h"

#include <QFileInfo>

namespace vl {

namespace {

// "Could not find file": the engine's number for a database file that does not exist.
constexpr int32_t kCouldNotFindFile = 3024;

// Doubles single quotes so that a name can stand inside a quoted SQL literal: Men's Wear becomes
// Men''s Wear.
QString quoted(QString s) { return s.replace("'", "''"); }

// A Null field becomes an empty string, so callers cannot tell the two apart.
QString text(const engine::ResultSet& rs, const char* field) {
    const QVariant v = rs.value(QString::fromLatin1(field));
    return v.isNull() ? QString() : v.toString();
}

// Accepts a Boolean, a word or a number, whichever the column delivers: "yes" and -1 are true,
// while 0, Null and other text are false.
bool flag(const engine::ResultSet& rs, const char* field) {
    const QVariant v = rs.value(QString::fromLatin1(field));
    if (v.isNull()) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString s = v.toString().trimmed().toUpper();
    if (s == "TRUE" || s == "YES" || s == "ON") return true;
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && d != 0;
}

// Called inside a step, the throw ends that step as a failure.
[[noreturn]] void capacityError(const QString& what) {
    throw VlError(errnum::kSubscriptOutOfRange, "Subscript out of range: " + what);
}

}  // namespace

MetaHandler::MetaHandler(engine::Engine& engine, ErrorHandler& handler, AppState& app,
                         const Settings& settings, const InstallationSettings& install)
    : engine_(engine), handler_(handler), app_(app), settings_(settings), install_(install) {}

MetaHandler::~MetaHandler() = default;

bool MetaHandler::OpenMetaWkSpc() {
    Procedure p(handler_, "OpenMetaWkSpc", "MetaHandler");
    return p.step([&] {
        // Dropping the old workspace first means that a failed creation leaves none, and
        // OpenMetaDB then refuses with error 3420.
        workspace_.reset();
        workspace_ =
            engine_.createWorkspace("META", install_.workgroupUser, install_.workgroupPassword);
    });
}

std::unique_ptr<engine::Database> MetaHandler::OpenMetaDB(const QString& path) {
    std::unique_ptr<engine::Database> db;
    Procedure p(handler_, "OpenMetaDB", "MetaHandler");
    p.step([&] {
        if (!workspace_) throw VlError(3420, "Object invalid or no longer set.", "DAO.Workspace");
        // Tested before the engine is asked to open anything; isFile also turns down a folder or
        // an empty path.
        if (!QFileInfo(path).isFile())
            throw VlError(kCouldNotFindFile, "Could not find file '" + path + "'.",
                          "DAO.Workspace");
        db = workspace_->openDatabase(path, false, false, QString());
    });
    return db;
}

std::vector<engine::TableDef> MetaHandler::OpenMetaTables(engine::Database& db) {
    std::vector<engine::TableDef> defs;
    Procedure p(handler_, "OpenMetaTables", "MetaHandler");
    p.step([&] { defs = db.tableDefs(); });
    return defs;
}

bool MetaHandler::IsOrdinaryMetaTable(const engine::TableDef& table) {
    return (table.attributes & engine::kSystemObjectMask) == 0 &&
           !table.name.startsWith("MSys", Qt::CaseInsensitive);
}

// Counts the required tables, compared in upper case, and needs exactly four. A Fam table without
// rows is not counted, so such a database reaches 3 and fails unless acceptNoFamilies was set.
bool MetaHandler::ValidateMetaDB() {
    std::unique_ptr<engine::Database> db = OpenMetaDB(settings_.metadataPath);
    if (!db) return false;
    int count = 0;
    Procedure p(handler_, "ValidateMetaDB", "MetaHandler");
    bool read = p.step([&] {
        if (db->name().isEmpty()) return;
        const auto defs = db->tableDefs();
        for (const auto& t : defs) {
            if (!IsOrdinaryMetaTable(t)) continue;
            const QString n = t.name.toUpper();
            if (n == "FAM") {
                auto rs = db->openRecordset("SELECT COUNT(*) AS N FROM [" + t.name + "]");
                if (acceptNoFamilies_ || (!rs->eof() && rs->value(0).toLongLong() > 0)) ++count;
                rs->close();
            } else if (n == "TBL" || n == "FLD" || n == "DATABASE") {
                ++count;
            }
        }
    });
    // A step of its own, so the database is also closed after a failed read that the handler left;
    // the outcome of closing does not affect the result.
    p.step([&] { db->close(); });
    return read && count == 4;
}

bool MetaHandler::GetMeta_DBInfo() {
    Procedure p(handler_, "GetMeta_DBInfo", "MetaHandler");
    std::unique_ptr<engine::ResultSet> rs;
    std::unique_ptr<engine::Database> db = OpenMetaDB(settings_.metadataPath);
    if (!db) return false;  // reported by OpenMetaDB
    const QString family = app_.familyName;
    const bool read = p.step([&] {
        const QString sql =
            "SELECT Fam.FamilyName, Database.DBDesc, Database.DBConn, Database.DBType"
            " FROM [Database] INNER JOIN Fam ON Database.DBName = Fam.DBName"
            " WHERE (((Fam.FamilyName)= '" +
            quoted(family) + "'));";
        // Recorded before the query runs, so the statement is on hand if it fails.
        handler_.state().lastSQL = "GetMeta_DBInfo: " + sql;
        rs = db->openRecordset(sql, engine::kSnapshot);
        if (!rs->eof()) {
            app_.databaseType = text(*rs, "DBType").trimmed();
            app_.connectionData = text(*rs, "DBConn");
            app_.databaseDescription = text(*rs, "DBDesc");
            return;
        }
        // Recordset and database are closed before the message is shown, and the pointers reset so
        // that the closing code after the step skips them.
        rs->close();
        rs.reset();
        db->close();
        db.reset();
        // In a batch only an empty unshownMessage takes the text, so an earlier reason is kept.
        const QString message = "Family " + family + " does not have a defined database!";
        // A batch shows no message; it quotes this one as the reason the report failed.
        if (app_.currentOperation != "Run Batch")
            handler_.ui().msgBox(message);
        else if (handler_.state().unshownMessage.isEmpty())
            handler_.state().unshownMessage = message;
        handler_.state().contextInfo = message;
        // Makes the step fail, so the function returns false if the handler leaves the error.
        throw VlError(appError(kLoginFailure), "No Database Defined", "Velmora");
    });
    if (rs) rs->close();
    if (db) db->close();
    return read;
}

// Reads the Fam row first, then measures, date field and dimensions in separate steps. The measure
// lists are appended to without being cleared, so the model must come in empty.
bool MetaHandler::IG_Orlin1_ReadFamily(FamilyModel& m, DateFieldTable& dateFields,
                                       FamilyDisplay* display) {
    Procedure p(handler_, "IG_Orlin1_ReadFamily", "MetaHandler");
    std::unique_ptr<engine::Database> db = OpenMetaDB(settings_.metadataPath);
    if (!db) return false;  // reported by OpenMetaDB
    bool failed = false;
    bool found = false;
    const QString family = app_.familyName;
    const QString fam = quoted(family);
    const bool rowRead = p.step([&] {
        auto rs = db->openRecordset("Fam", engine::kSnapshot);
        if (rs->eof()) return p.leave();
        rs->findFirst("[FamilyName] = '" + fam + "'");
        if (rs->noMatch()) return p.leave();

        if (display) display->setReportFamily(family);
        m.familyName = family;
        m.factTableName = text(*rs, "FactTableName");
        m.timeDimensionTableName = text(*rs, "TimeDimensionTableName");
        m.singleDimension = flag(*rs, "SingleDimension?");
        m.factTableCaption = text(*rs, "FactTableCaption");
        m.drillAcrossAllowed = flag(*rs, "DrillAcrossOK?");
        m.familyVersion = text(*rs, "FamilyVersion");
        const QString words = text(*rs, "PPFNList");
        // A blank list leaves name casing as it was; "van, de" turns it on with the words "van"
        // and "de".
        if (!words.trimmed().isEmpty()) {
            m.nameCasing = true;
            m.casingWords.clear();
            for (const QString& w : words.split(',')) m.casingWords << w.trimmed();
            if (m.casingWords.size() > FamilyModel::kMaxCasingWords)
                capacityError("more than 101 name-casing words");
        }
        rs->close();
        if (display) display->setFactCaption(m.factTableCaption);
        found = true;
    });
    if (!rowRead) failed = true;
    // Without a Fam row the remaining tables are not read, and the result is true unless the step
    // itself failed.
    if (!found) {
        db->close();
        return !failed;
    }
    // Notes a failure but lets the following reads run, so several problems can be reported in one
    // pass; the flag is evaluated after closing.
    auto step = [&](const std::function<void()>& fn) {
        if (!p.step(fn)) failed = true;
    };

    // The name in fam already has its quotes doubled; type is one of the fixed codes passed below.
    auto fieldRows = [&](const char* type) {
        return db->openRecordset(
            "Select * from Fld where FamilyName = '" + fam + "' and FieldType = '" + type + "'",
            engine::kSnapshot, engine::kForwardOnly);
    };
    step([&] {
        auto rs = fieldRows("A");
        for (; !rs->eof(); rs->moveNext()) {
            // Tested before appending, so the 101st measure is accepted and the 102nd fails. Name
            // and format are added together and share an index.
            if (m.additiveNames.size() >= FamilyModel::kMaxMeasures)
                capacityError("more than 101 additive measures");
            m.additiveNames << text(*rs, "FieldName");
            m.additiveFormats << text(*rs, "Format");
        }
        rs->close();
    });
    step([&] {
        auto rs = fieldRows("C");
        for (; !rs->eof(); rs->moveNext()) {
            if (m.calcNames.size() >= FamilyModel::kMaxMeasures)
                capacityError("more than 101 calculated measures");
            m.calcNames << text(*rs, "FieldName");
            m.calcFormats << text(*rs, "Format");
            const QString expr = text(*rs, "CalcExpression");
            // Keeps what follows the first equals sign: in "Margin=A-B" it is at 6, so mid(7)
            // gives "A-B". Without one, indexOf gives -1 and mid(0) keeps the whole text.
            m.calcExpressions << expr.mid(expr.indexOf('=') + 1);
        }
        rs->close();
    });
    step([&] {
        auto rs = fieldRows("D");
        // Only the first date row is used. The slot number returned by add is ignored, so a full
        // table does not fail the read.
        if (!rs->eof())
            dateFields.add({text(*rs, "TableName"), text(*rs, "FieldName"), engine::kDate,
                            text(*rs, "Format")});
        rs->close();
    });
    step([&] {
        auto rs = db->openRecordset(
            "Select * from Tbl where FamilyName = '" + fam + "' and TableType = 'D'",
            engine::kSnapshot);
        if (!rs->eof()) m.dimensions.clear();
        for (; !rs->eof(); rs->moveNext()) {
            if (m.dimensionCount() >= FamilyModel::kMaxDimensions)
                capacityError("more than 20 dimensions");
            FamilyDimension d;
            d.name = text(*rs, "TableName");
            d.key = text(*rs, "DimensionKey");
            d.factKey = text(*rs, "FactKey");
            d.joinText = "[" + d.factKey + "]=[" + d.key + "]";
            d.groupTable = text(*rs, "GroupTableName");
            m.dimensions.push_back(d);
        }
        rs->close();
    });
    // Runs after the dimensions are loaded, since the index refers to their order; without a match
    // the index is left unchanged.
    for (int i = 0; i < m.dimensionCount(); ++i) {
        if (m.dimensions[i].name == m.timeDimensionTableName) {
            m.timeDimensionIndex = i;
            m.timeDimensionGroupTable = m.dimensions[i].groupTable;
        }
    }
    // Uses p.step rather than the local step, so a failure to close does not discard a family that
    // was read completely.
    p.step([&] { db->close(); });
    if (failed) {
        m.clear();  // a family that cannot be read completely is not used
        return false;
    }
    // Overrides the flag stored in Fam: five dimensions force it on, four keep the stored value.
    if (m.dimensionCount() > 4) m.singleDimension = true;
    return true;
}

void MetaStartup::useWorkgroupFile(const QString& systemDB) {
    meta_.engine().setSystemDB(systemDB);
}

// The result is dropped here; a missing workspace shows up at the next OpenMetaDB, for instance in
// ValidateMetaDB.
void MetaStartup::OpenMetaWkSpc() { meta_.OpenMetaWkSpc(); }

bool MetaStartup::ValidateMetaDB() { return meta_.ValidateMetaDB(); }

}  // namespace vl
