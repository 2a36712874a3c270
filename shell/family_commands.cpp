/*
 * Creates the program's own metadata files where they are absent, and carries out two command-line
 * tasks: adding a family described from a warehouse's catalogue, and checking a family already
 * stored. Both tasks reach the warehouse through openWarehouse, on the session's connection, and
 * return the process exit code. They run in opposite orders: adding reads the warehouse first and
 * opens the metadata database only once there is a family to write, while checking reads the
 * metadata first because its rows say which warehouse to open.
 */
#include "shell/family_commands.h"

#include <QDir>
#include <QFileInfo>

#include "app/registry.h"
#include "connection/connection.h"
#include "connection/dialect.h"
#include "connection/login.h"
#include "connection/star_schema.h"
#include "engine/workgroup.h"
#include "metadata/family_check.h"
#include "metadata/family_describe.h"
#include "tools/sample.h"

namespace vl::reports {

namespace {

// The batch login of a server type; empty for the embedded engine or a type without one.
Credentials loginFor(const Dialect& dialect) {
    // A type with a key but no stored entry also gives empty credentials, and the connection is
    // then tried with those. A VlError from reading the store is caught in openWarehouse.
    if (!dialect.login || dialect.batchLoginKey.isEmpty()) return {};
    const auto c = BatchLoginStore(BatchLoginStore::defaultPath()).read(dialect.batchLoginKey);
    return c ? *c : Credentials{};
}

// Opens the warehouse on the session's data workspace; nullptr with the reason on `err`.
engine::Database* openWarehouse(window::Session& s, const QString& type, const QString& conn,
                                const QString& desc, QTextStream& err) {
    // The returned database still belongs to the session's connection, so callers must not delete
    // it.
    const Dialect d = dialectFor(type);
    Credentials login;
    try {
        login = loginFor(d);
    } catch (const VlError& e) {
        err << e.description() << "\n";
        return nullptr;
    }
    // Describing or checking a family runs no report: no run's session logs in ahead.
    struct NoSessionAhead {
        Connection& c;
        std::function<void()> kept = c.onOpened();
        ~NoSessionAhead() { c.setOnOpened(std::move(kept)); }
    } noSessionAhead{*s.connection};
    // Cleared only after the guard above has taken the callback; the other way round it would keep
    // an empty one. The guard puts it back on every way out, so later opens on this connection
    // call it again.
    s.connection->setOnOpened({});
    // An open counts only when the call succeeds and a database is there, since callers use the
    // pointer without another check.
    if (!s.connection->OpenConnection(d.type, conn, desc, login.user, login.password) ||
        !s.connection->database()) {
        err << "Could not connect to the " << d.type << " database " << desc << ".\n";
        return nullptr;
    }
    return s.connection->database();
}

}  // namespace

// The default entries are set before the settings are read, so that the paths tested below include
// the defaults. They are read into a local Settings; the session's own settings are not filled
// here. A file that exists is left alone, and missing folders are made first. Both files share one
// try, so a failure on the workgroup file also skips the metadata file.
void prepareOwnMetadata(window::Session& s) {
    if (!s.store) s.store = Registry::openUserStore();
    Registry registry(*s.store, s.app.applicationFolder);
    registry.SetDefaultRegEntries();
    Settings configured;
    registry.GetGlobalRegEntries(configured);
    try {
        if (!configured.systemDB.isEmpty() && !QFileInfo::exists(configured.systemDB)) {
            QDir().mkpath(QFileInfo(configured.systemDB).absolutePath());
            engine::createWorkgroupFile(configured.systemDB, s.install.workgroupUser,
                                        s.install.workgroupPassword);
        }
        if (!configured.metadataPath.isEmpty() && !QFileInfo::exists(configured.metadataPath)) {
            QDir().mkpath(QFileInfo(configured.metadataPath).absolutePath());
            sample::writeEmptyMetadata(configured.metadataPath);
        }
    } catch (const VlError&) {
        // The settings step then reports the file it cannot use.
    }
}

// Returns 0 when the family is written, 2 when a dimension, measure or calculated choice cannot be
// parsed, and 1 for the other failures handled here.
int runAddFamily(const window::StartupOptions& o, window::Session& s, QTextStream& out,
                 QTextStream& err) {
    catalog::FamilyRequest r;
    r.familyName = o.addFamily;
    r.databaseType = o.databaseType.trimmed().toUpper();
    r.connect = o.connect;
    r.factTable = o.factTable;
    r.timeDimension = o.timeDimension;
    r.databaseName = o.databaseName;
    r.replace = o.replace;
    r.excluded = o.excludedColumns;
    // Parse errors are collected over all three lists, so one run reports every bad choice. With
    // two bad dimensions and one bad measure, three lines are printed and no database has been
    // opened.
    QStringList bad;
    QString why;
    for (const QString& t : o.dimensionChoices)
        if (auto c = catalog::parseDimensionChoice(t, &why))
            r.dimensions.push_back(*c);
        else
            bad << why;
    for (const QString& t : o.measureChoices)
        if (auto c = catalog::parseMeasureChoice(t, &why))
            r.measures.push_back(*c);
        else
            bad << why;
    for (const QString& t : o.calculatedChoices)
        if (auto c = catalog::parseCalculatedChoice(t, &why))
            r.calculated.push_back(*c);
        else
            bad << why;
    if (!bad.isEmpty()) {
        for (const QString& b : bad) err << b << "\n";
        return 2;
    }
    QString problem;
    // Supplies the type, connection and description that the warehouse is opened with; without
    // them there is nothing to connect to.
    const auto row = catalog::databaseRowFor(r, &problem);
    if (!row) {
        err << problem << "\n";
        return 1;
    }
    engine::Database* warehouse = openWarehouse(s, row->type, row->conn, row->desc, err);
    if (!warehouse) return 1;
    catalog::DescribeOutcome d;
    try {
        d = catalog::describeFamily(catalog::readCatalog(*warehouse), r);
    } catch (const VlError& e) {
        err << "The catalogue of " << row->desc << " could not be read: " << e.description()
            << "\n";
        return 1;
    }
    // No family means the description failed. The metadata database is not open yet at this point,
    // so it cannot have been changed.
    if (!d.family) {
        err << "Nothing was written for the family \"" << r.familyName << "\":\n";
        for (const QString& p : d.problems) err << "  " << p << "\n";
        return 1;
    }
    // Printed before the write, so the description is shown even when the write is then refused or
    // fails.
    for (const QString& l : catalog::describeLines(*d.family)) out << l << "\n";
    std::unique_ptr<engine::Database> meta = s.meta->OpenMetaDB(s.settings.metadataPath);
    if (!meta) {
        err << "The metadata database " << s.settings.metadataPath << " could not be opened.\n";
        return 1;
    }
    try {
        // A returned value is the reason for a refusal; an empty result means the family was
        // written. Database errors come as VlError instead and are reported separately below.
        if (const auto refused = catalog::writeFamily(*meta, *d.family, r.replace)) {
            err << *refused << "\n";
            return 1;
        }
    } catch (const VlError& e) {
        err << "The family could not be written into " << s.settings.metadataPath << ": "
            << e.description() << "\n";
        return 1;
    }
    meta->close();
    // Calculated measures count as measures here: three plain ones and two calculated ones are
    // reported as 5.
    out << "Written into " << QDir::toNativeSeparators(s.settings.metadataPath) << ": family \""
        << d.family->familyName << "\" with " << d.family->dimensions.size() << " dimensions and "
        << d.family->measures.size() + d.family->calculated.size() << " measures.\n";
    return 0;
}

// Returns 0 only for a sound family. Faults in the family go to out as result lines, while a
// metadata database that cannot be opened or read is reported on err.
int runCheckFamily(const window::StartupOptions& o, window::Session& s, QTextStream& out,
                   QTextStream& err) {
    std::unique_ptr<engine::Database> meta = s.meta->OpenMetaDB(s.settings.metadataPath);
    if (!meta) {
        err << "The metadata database " << s.settings.metadataPath << " could not be opened.\n";
        return 1;
    }
    std::optional<catalog::FamilyRows> rows;
    try {
        rows = catalog::readFamilyRows(*meta, o.checkFamily);
    } catch (const VlError& e) {
        err << "The metadata database could not be read: " << e.description() << "\n";
        return 1;
    }
    // The rows are already in memory, so the metadata database can be closed before the warehouse
    // is opened.
    meta->close();
    const QString metaFile = QFileInfo(s.settings.metadataPath).fileName();
    // No rows at all means the family name is unknown. A family whose Database row is missing
    // still returns rows and is caught by the next test, which has to come before the connection
    // fields are used.
    if (!rows) {
        out << "Fault: " << metaFile << " has no Fam row with FamilyName='" << o.checkFamily
            << "'\n";
        return 1;
    }
    if (!rows->hasDatabaseRow) {
        out << "Fault: " << metaFile << " Fam row FamilyName='" << rows->familyName
            << "' column DBName - No Database Defined: there is no Database row with DBName='"
            << rows->databaseName << "'\n";
        return 1;
    }
    // On failure openWarehouse has already put the reason on err; the line below adds the fault to
    // out and names the metadata row to look at.
    engine::Database* warehouse = openWarehouse(s, rows->dbType, rows->dbConn, rows->dbDesc, err);
    if (!warehouse) {
        out << "Fault: " << metaFile << " Database row DBName='" << rows->databaseName
            << "' columns DBConn, DBDesc - the database does not connect\n";
        return 1;
    }
    std::vector<catalog::Finding> findings;
    try {
        // Whether the login may create tables is asked where the repair would write.
        engine::Database* writes = s.connection->writeDatabase();
        // The null test comes first because there may be no database to write to; the check is
        // then told that tables cannot be created.
        findings = catalog::checkFamily(*rows, *warehouse, writes && CanCreateTables(*writes));
    } catch (const VlError& e) {
        out << "Fault: the warehouse could not be read: " << e.description() << "\n";
        return 1;
    }
    for (const catalog::Finding& f : findings) out << f.line(metaFile) << "\n";
    // The verdict comes from sound(), not from whether any findings were printed, and it decides
    // both the closing line and the exit code.
    const bool ok = catalog::sound(findings);
    out << "Family \"" << rows->familyName << "\" is " << (ok ? "sound" : "not sound") << ".\n";
    return ok ? 0 : 1;
}

}  // namespace vl::reports
