/*
 * Carries the state and decisions of two dialogs: one describes a warehouse as a new family and
 * writes it, the other checks a stored family against its warehouse. For a new family the order is
 * connect(), chooseFact(), then the edits, then ok(). The connection fills a catalogue in memory,
 * request_ holds what was asked of it, outcome_ holds the draft found, and the user's own
 * captions, formats and omissions lie over that draft until description() merges them. The check
 * runs the other way, from the stored rows to the warehouse they name, and gathers its findings as
 * text lines.
 */
#include "reports/family_dialogs.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include "app/app_state.h"
#include "app/errors.h"
#include "app/redact.h"
#include "connection/connection.h"
#include "connection/dialect.h"
#include "connection/star_schema.h"

namespace vl::reports {

namespace {

// Names are matched without regard to case, in step with the upper-cased keys of formats_ and
// used_.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Makes an SQL text literal by doubling the quotes inside it: O'Neil becomes 'O''Neil'. Without
// the doubling the literal would end at the name's own quote.
QString sqlString(const QString& s) {
    QString t = s;
    t.replace('\'', "''");
    return "'" + t + "'";
}

// A libpq value with blanks or quotes goes between single quotes.
QString libpqValue(const QString& v) {
    // The pattern needs at least one character, so an empty value fails it and comes out as ''
    // rather than as nothing after the equals sign.
    static const QRegularExpression plain(QStringLiteral(R"(^[^\s'\\]+$)"));
    if (plain.match(v).hasMatch()) return v;
    QString e = v;
    // Backslashes are doubled before quotes are escaped. The other way round, the backslash just
    // put before a quote would be doubled too, and the quote would end the value early. With this
    // order o'b becomes 'o\'b'.
    e.replace("\\", "\\\\");
    e.replace("'", "\\'");
    return "'" + e + "'";
}

// Lists the table's date columns in table order. An unknown table gives an empty list, the same
// answer as a table without dates, so callers need no separate test.
QStringList dateColumns(const catalog::Catalog& cat, const QString& table) {
    QStringList out;
    if (const catalog::CatalogTable* t = cat.table(table))
        for (const catalog::CatalogColumn& c : t->columns)
            if (c.typeCode == engine::kDate) out << c.name;
    return out;
}

// The description's questions name the command line's options; the dialog decides the
// same questions with its own controls.
QString inDialogWords(QString problem) {
    // The replacements match the whole sentence as describeFamily words it. A problem worded
    // otherwise passes through unchanged, so a change of wording there has to be followed here.
    problem.replace(QStringLiteral("Choose the time dimension with --time-dimension TABLE."),
                    QStringLiteral("Choose the time dimension in its list."));
    static const QRegularExpression choose(QStringLiteral(
        R"(Choose one with --dimension TABLE:(\S+)=KEY, or leave the column out with --exclude \S+\.)"));
    // \1 carries the fact column over from the command line's wording: "--dimension
    // TABLE:CustNo=KEY, or leave the column out with --exclude CustNo." ends as "on fact column
    // CustNo."
    problem.replace(choose, QStringLiteral("Choose one with Join table ... on fact column \\1."));
    problem.replace(QStringLiteral("Name each with --dimension TABLE:FACTKEY=DIMKEY."),
                    QStringLiteral("Join each with Join table ... on fact column ... = key."));
    return problem;
}

std::unique_ptr<engine::Database> openMetaDB(const FamilyDialogEnv& env) {
    return env.meta.OpenMetaDB(env.metadataPath);
}

std::unique_ptr<engine::Workspace> familyWorkspace(const FamilyDialogEnv& env) {
    return env.engine.createWorkspace(QStringLiteral("FAMILY"), env.install.workgroupUser,
                                      env.install.workgroupPassword);
}

}  // namespace

// ---- New Family from Database ----

NewFamilyLogic::NewFamilyLogic(FamilyDialogEnv env) : env_(std::move(env)) {}

NewFamilyLogic::~NewFamilyLogic() { close(); }

// File types are put in front and server types behind, so a dialect table in the order server A,
// file B, server C is offered as B, A, C. Several file types would come out in reverse table
// order.
QStringList NewFamilyLogic::databaseTypes() {
    QStringList out;
    for (const Dialect& d : dialectTable())
        if (d.fileDatabase)
            out.prepend(d.type);
        else
            out << d.type;
    return out;
}

bool NewFamilyLogic::fileDatabase() const { return dialectFor(databaseType).fileDatabase; }

// Builds the text from the filled boxes and skips the blank ones; with all of them blank it is
// empty, which connect() takes as nothing to connect to. For PostgreSQL the host db1, port 5432
// and database "sales data" give: host=db1 port=5432 dbname='sales data'.
QString NewFamilyLogic::connectionData() const {
    const QString more = moreConnectionData.trimmed();
    if (dialectFor(databaseType).backend == engine::Backend::PostgreSQL) {
        QStringList parts;
        if (!host.trimmed().isEmpty()) parts << "host=" + libpqValue(host.trimmed());
        if (!port.trimmed().isEmpty()) parts << "port=" + libpqValue(port.trimmed());
        if (!database.trimmed().isEmpty()) parts << "dbname=" + libpqValue(database.trimmed());
        if (!more.isEmpty()) parts << more;
        return parts.join(' ');
    }
    // ODBC: a data source or driver named in the further data comes first.
    QStringList parts;
    // With DSN=wh as further data, host db1 and database sales, the result is
    // DSN=wh;SERVER=db1;DATABASE=sales.
    if (!more.isEmpty()) parts << more;
    if (!host.trimmed().isEmpty()) parts << "SERVER=" + host.trimmed();
    if (!port.trimmed().isEmpty()) parts << "PORT=" + port.trimmed();
    if (!database.trimmed().isEmpty()) parts << "DATABASE=" + database.trimmed();
    return parts.join(';');
}

// Starts the chooser at the file already named, if there is one. A cancelled chooser leaves that
// file as it was.
bool NewFamilyLogic::browse() {
    FileDialogSpec spec;
    spec.title = QStringLiteral("Warehouse Database File");
    spec.directory = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
    spec.fileName = file.isEmpty() ? QString() : QFileInfo(file).fileName();
    spec.filter =
        QStringLiteral("Database files (*.db;*.sqlite;*.mdb)|*.db;*.sqlite;*.mdb|All files (*)|*");
    spec.mustExist = true;
    const auto chosen = env_.ui.openFileDialog(spec);
    if (!chosen) return false;
    file = *chosen;
    return true;
}

bool NewFamilyLogic::connect() {
    // The old connection and the choices made on it go first, before anything can fail: fact
    // table, joins, formats and date settings name tables and columns of the former catalogue.
    close();
    catalog_ = {};
    request_ = {};
    connectionProblems_.clear();
    writeProblems_.clear();
    formats_.clear();
    used_.clear();
    factCaption_.reset();
    dateField_.reset();
    dateFormat_.reset();
    // The password serves this connection only.
    const QString secret = password;
    // Emptied before the first return, so a refused or failed attempt clears the box as well. From
    // here on the local copy is what serverConnectText gets.
    password.clear();
    const Dialect d = dialectFor(databaseType);
    try {
        // The workspace outlives a connection: close() drops the database alone, and the next
        // connect opens in the same workspace.
        if (!workspace_) workspace_ = familyWorkspace(env_);
        if (d.fileDatabase) {
            if (!QFileInfo(file).isFile()) {
                connectionProblems_ << "The database file " + file + " does not exist.";
                return false;
            }
            // Opened read-only, as the server branch below does: describing a family needs nothing
            // but the catalogue.
            db_ = workspace_->openDatabase(QFileInfo(file).absoluteFilePath(), false, true, {});
        } else {
            if (connectionData().isEmpty()) {
                connectionProblems_ << "Give the server's host and database.";
                return false;
            }
            db_ = workspace_->openDatabase(
                database.trimmed(), false, true,
                serverConnectText(d, connectionData(), user.trimmed(), secret));
        }
        // Read inside the try, so a warehouse that opens but whose catalogue cannot be read counts
        // as not connected.
        catalog_ = catalog::readCatalog(*db_);
        // The Database row describes the connection made, whatever the boxes say later.
        request_.databaseType = d.type;
        // The path is stored in absolute form, so the Database row does not depend on the
        // directory the program was started in.
        request_.connect = d.fileDatabase ? QFileInfo(file).absoluteFilePath() : connectionData();
    } catch (const VlError& e) {
        // connected() tests db_ alone, so it must be null after a failure. Otherwise problems()
        // would ask for a fact table instead of giving the reason.
        db_.reset();
        connectionProblems_ << "Could not connect to the " + d.type +
                                   " database: " + redactSecrets(e.description());
        return false;
    }
    return true;
}

QStringList NewFamilyLogic::tables() const {
    QStringList out;
    for (const catalog::CatalogTable& t : catalog_.tables)
        if (!catalog::isSideTable(catalog_, t)) out << t.name;
    return out;
}

QStringList NewFamilyLogic::columnsOf(const QString& table) const {
    QStringList out;
    if (const catalog::CatalogTable* t = catalog_.table(table))
        for (const catalog::CatalogColumn& c : t->columns) out << c.name;
    return out;
}

// Refreshes outcome_ from request_. Whatever changes the fact table, the joins or the time
// dimension has to call this, since the getters read the draft in outcome_ and not the request.
void NewFamilyLogic::describe() {
    request_.familyName = familyName;
    request_.databaseName = databaseName.trimmed();
    outcome_ = catalog::describeFamily(catalog_, request_);
}

// A new fact table starts afresh: joins, time dimension, formats, omissions, caption and date
// settings belonged to the previous one. The family name stays if one was typed.
void NewFamilyLogic::chooseFact(const QString& table) {
    writeProblems_.clear();
    request_.factTable = table;
    request_.dimensions.clear();
    request_.timeDimension.clear();
    formats_.clear();
    used_.clear();
    factCaption_.reset();
    dateField_.reset();
    dateFormat_.reset();
    describe();
    // Runs after describe() because the suggestion comes from the draft. The draft was therefore
    // made with a blank name, one reason why description() and problems() ask the catalogue again.
    if (familyName.trimmed().isEmpty() && outcome_.draft) familyName = outcome_.draft->factCaption;
}

// Keeps one join for a table, the latest: joining a table on OrderDate and then on ShipDate leaves
// the ShipDate join. The new description then decides which dimensions and measures remain.
void NewFamilyLogic::joinDimension(const QString& table, const QString& factKey,
                                   const QString& dimensionKey) {
    auto& dims = request_.dimensions;
    dims.erase(
        std::remove_if(dims.begin(), dims.end(),
                       [&](const catalog::DimensionChoice& c) { return same(c.table, table); }),
        dims.end());
    dims.push_back({table, factKey, dimensionKey});
    // A fact column that becomes a key is no measure any more.
    formats_.erase(factKey.toUpper());
    used_.erase(factKey.toUpper());
    describe();
}

QString NewFamilyLogic::factCaption() const {
    if (factCaption_) return *factCaption_;
    return outcome_.draft ? outcome_.draft->factCaption : QString();
}

// Lays the user's formats and omissions over the draft's measures. They are looked up by
// upper-cased name, so a format set for "sales" is found for "Sales", and they survive a new
// describe(). An entry whose measure is not in the draft has no effect.
std::vector<NewFamilyLogic::Measure> NewFamilyLogic::measures() const {
    std::vector<Measure> out;
    if (!outcome_.draft) return out;
    for (const catalog::DescribedMeasure& m : outcome_.draft->measures) {
        Measure row{m.name, m.format, true};
        const QString key = m.name.toUpper();
        if (auto f = formats_.find(key); f != formats_.end()) row.format = f->second;
        if (auto u = used_.find(key); u != used_.end()) row.used = u->second;
        out.push_back(row);
    }
    return out;
}

// Needs no describe(), since measures() applies the format on reading. A blank format is kept as
// the user's choice and does not bring back the one found: problems() then asks for a format if
// the measure is used.
void NewFamilyLogic::setMeasureFormat(const QString& measure, const QString& format) {
    formats_[measure.toUpper()] = format.trimmed();
}

void NewFamilyLogic::setMeasureUsed(const QString& measure, bool used) {
    used_[measure.toUpper()] = used;
}

std::vector<catalog::DescribedDimension> NewFamilyLogic::dimensions() const {
    return outcome_.draft ? outcome_.draft->dimensions : std::vector<catalog::DescribedDimension>{};
}

QStringList NewFamilyLogic::timeDimensionChoices() const {
    QStringList out;
    for (const catalog::DescribedDimension& d : dimensions())
        if (!dateColumns(catalog_, d.table).isEmpty()) out << d.table;
    return out;
}

void NewFamilyLogic::setTimeDimension(const QString& table) {
    // Compared with what was asked for, not with what was found. Setting the same table again
    // keeps the date field the user chose; another table drops it, because the field is a column
    // of the old one.
    if (same(table, request_.timeDimension)) return;
    request_.timeDimension = table;
    dateField_.reset();
    describe();
}

// The draft's answer wins, so a time dimension found without being asked for shows here. The
// request is the fallback when there is no draft or the draft names none.
QString NewFamilyLogic::timeDimension() const {
    if (outcome_.draft && !outcome_.draft->timeDimension.isEmpty())
        return outcome_.draft->timeDimension;
    return request_.timeDimension;
}

QStringList NewFamilyLogic::dateFieldChoices() const {
    return dateColumns(catalog_, timeDimension());
}

QString NewFamilyLogic::dateField() const {
    if (dateField_) return *dateField_;
    return outcome_.draft ? outcome_.draft->dateField : QString();
}

QString NewFamilyLogic::dateFormat() const {
    if (dateFormat_) return *dateFormat_;
    return outcome_.draft ? outcome_.draft->dateFormat : QString();
}

QStringList NewFamilyLogic::notes() const {
    return outcome_.draft ? outcome_.draft->notes : QStringList();
}

// Merges a fresh description with the user's edits, and gives nothing as soon as one part is
// lacking. It does not say which: problems() applies matching tests and words them, so a new
// condition belongs in both.
std::optional<catalog::FamilyDescription> NewFamilyLogic::description() const {
    if (!connected() || request_.factTable.isEmpty() || !outcome_.draft) return std::nullopt;
    // The name, the database name and the connection may have changed since the
    // fact table was chosen: the catalogue answers again (it is in memory).
    catalog::FamilyRequest r = request_;
    r.familyName = familyName;
    r.databaseName = databaseName.trimmed();
    const catalog::DescribeOutcome o = catalog::describeFamily(catalog_, r);
    if (!o.family) return std::nullopt;
    catalog::FamilyDescription f = *o.family;
    // The list is rebuilt from measures(), which has the user's formats and omissions; the
    // described list knows neither.
    f.measures.clear();
    for (const Measure& m : measures()) {
        if (!m.used) continue;
        if (m.format.isEmpty()) return std::nullopt;
        f.measures.push_back({m.name, m.format});
    }
    if (f.measures.empty()) return std::nullopt;
    // A caption edited to blanks counts as not edited, and the described one stands.
    if (factCaption_ && !factCaption_->trimmed().isEmpty()) f.factCaption = factCaption_->trimmed();
    // A family without a time dimension needs no date field or format, so those tests are skipped
    // for it.
    if (!f.timeDimension.isEmpty()) {
        if (!dateFieldChoices().contains(dateField(), Qt::CaseInsensitive)) return std::nullopt;
        f.dateField = dateField();
        if (dateFormat().trimmed().isEmpty()) return std::nullopt;
        f.dateFormat = dateFormat().trimmed();
    }
    return f;
}

// Reports in the order the user can act: first the connection, then the fact table, then the
// details. The first two return at once, as nothing can be described without them.
QStringList NewFamilyLogic::problems() const {
    if (!connected()) {
        return connectionProblems_.isEmpty()
                   ? QStringList{QStringLiteral("Connect to the warehouse.")}
                   : connectionProblems_;
    }
    if (request_.factTable.isEmpty()) return {QStringLiteral("Choose the fact table.")};
    catalog::FamilyRequest r = request_;
    r.familyName = familyName;
    r.databaseName = databaseName.trimmed();
    QStringList out;
    for (const QString& p : catalog::describeFamily(catalog_, r).problems) out << inDialogWords(p);
    if (outcome_.draft) {
        bool any = false;
        for (const Measure& m : measures()) {
            if (!m.used) continue;
            any = true;
            if (m.format.isEmpty())
                out << "The measure " + m.name + " needs a format (for example #,##0).";
        }
        if (!any) out << QStringLiteral("Leave at least one measure in the family.");
        // The date tests wait until the list is otherwise empty, so an unsettled time dimension or
        // join is not followed by complaints about its date field.
        if (!timeDimension().isEmpty() && out.isEmpty()) {
            if (!dateFieldChoices().contains(dateField(), Qt::CaseInsensitive))
                out << "The date field " + dateField() + " is not a date column of " +
                           timeDimension() + ".";
            if (dateFormat().trimmed().isEmpty())
                out << QStringLiteral("The date field needs a format (for example mmm d, yyyy).");
        }
    }
    // The refusal of the last ok() stays listed until the next ok(), connect() or chooseFact()
    // clears it.
    return out + writeProblems_;
}

// Writes what description() returns and records success in written_ last. Without a description it
// returns false and adds no message, as problems() has the reasons.
bool NewFamilyLogic::ok() {
    writeProblems_.clear();
    const auto f = description();
    if (!f) return false;
    std::unique_ptr<engine::Database> meta = openMetaDB(env_);
    if (!meta) {
        writeProblems_ << QStringLiteral(
            "The metadata database could not be opened. Nothing was written.");
        return false;
    }
    try {
        bool replace = false;
        auto r = meta->openRecordset("SELECT FamilyName FROM Fam WHERE FamilyName = " +
                                     sqlString(f->familyName));
        const bool exists = !r->eof();
        // The name query is closed before writeFamily changes the same database.
        r->close();
        if (exists) {
            const Answer a = env_.ui.msgBox(
                "The metadata database already has a family \"" + f->familyName +
                    "\". Replace it? Its stored reports are kept.",
                Buttons::YesNo, Icon::Question, QStringLiteral("New Family from Database"));
            // An answer other than Yes leaves the stored family alone and is kept as a problem, so
            // the dialog stays open for another name.
            if (a != Answer::Yes) {
                writeProblems_ << "The family \"" + f->familyName +
                                      "\" exists: choose another name. Nothing was written.";
                return false;
            }
            replace = true;
        }
        // writeFamily returns a text when it refuses and nothing when it has written. Refusals and
        // thrown errors both end up in writeProblems_.
        if (const auto refused = catalog::writeFamily(*meta, *f, replace)) {
            writeProblems_ << *refused;
            return false;
        }
    } catch (const VlError& e) {
        writeProblems_ << "The family could not be written: " + e.description();
        return false;
    }
    meta->close();
    written_ = f->familyName;
    // Closing the warehouse makes connected() false, so a second ok() finds no description and
    // writes nothing.
    close();
    return true;
}

// Can be called repeatedly, and without a connection it does nothing. A VlError on closing is
// dropped because the destructor calls this as well, and an exception leaving a destructor ends
// the program.
void NewFamilyLogic::close() {
    if (db_) {
        try {
            db_->close();
        } catch (const VlError&) {
        }
        db_.reset();
    }
}

// ---- Check Family ----

CheckFamilyLogic::CheckFamilyLogic(FamilyDialogEnv env, QString currentFamily,
                                   std::function<OpenWarehouse()> currentWarehouse,
                                   std::function<bool(const QString&, QString&, QString&)> askLogin)
    : env_(std::move(env)),
      currentFamily_(std::move(currentFamily)),
      currentWarehouse_(std::move(currentWarehouse)),
      askLogin_(std::move(askLogin)) {}

CheckFamilyLogic::~CheckFamilyLogic() = default;

// Rebuilds the list and picks the family anew, so an earlier choice in the dialog is lost. If
// reading breaks off, the names read so far remain.
void CheckFamilyLogic::load() {
    families.clear();
    std::unique_ptr<engine::Database> meta = openMetaDB(env_);
    if (meta) {
        try {
            auto r = meta->openRecordset(
                QStringLiteral("SELECT FamilyName FROM Fam ORDER BY FamilyName"));
            for (; !r->eof(); r->moveNext()) families << r->value(0).toString().trimmed();
            r->close();
        } catch (const VlError&) {
            // An unreadable metadata database: the check of a family says so.
        }
        meta->close();
    }
    family.clear();
    // Takes the spelling stored in the metadata database, which may differ in case from
    // currentFamily_.
    for (const QString& f : families)
        if (same(f, currentFamily_)) family = f;
    if (family.isEmpty() && !families.isEmpty()) family = families.front();
}

// Goes from the metadata rows to the warehouse connection to the findings, and stops with a single
// line at the first stage that fails. A true result means the findings themselves were judged
// sound.
bool CheckFamilyLogic::check() {
    lines_.clear();
    // Set before the first return, so a check that stops early cannot leave the previous family's
    // verdict standing.
    sound_ = false;
    checked_ = true;
    // Findings name the file as the user knows it ("VLMETA.MDB").
    const QString mf = QFileInfo(env_.metadataPath).fileName();
    std::unique_ptr<engine::Database> meta = openMetaDB(env_);
    if (!meta) {
        lines_ << "Fault: the metadata database " + mf + " could not be opened";
        return false;
    }
    std::optional<catalog::FamilyRows> rows;
    try {
        rows = catalog::readFamilyRows(*meta, family);
    } catch (const VlError& e) {
        lines_ << "Fault: the metadata database could not be read: " + e.description();
        return false;
    }
    meta->close();
    if (!rows) {
        lines_ << "Fault: " + mf + " has no Fam row with FamilyName='" + family + "'";
        return false;
    }
    if (!rows->hasDatabaseRow) {
        lines_ << "Fault: " + mf + " Fam row FamilyName='" + rows->familyName +
                      "' column DBName - No Database Defined: there is no Database row with "
                      "DBName='" +
                      rows->databaseName + "'";
        return false;
    }

    OpenWarehouse use;
    // Borrows the open report's connection when its family is the one checked, which also spares
    // the user a second login.
    if (currentWarehouse_ && !currentFamily_.isEmpty() && same(family, currentFamily_)) {
        try {
            use = currentWarehouse_();  // opens the write connection when it is not open yet
        } catch (const VlError& e) {
            lines_ << "Fault: " + mf + " Database row DBName='" + rows->databaseName +
                          "' columns DBConn, DBDesc - the database does not connect: " +
                          redactSecrets(e.description());
            return false;
        }
    }
    // The workspace is declared before the databases opened in it. Locals are destroyed in reverse
    // order, so on an early return the databases go first.
    std::unique_ptr<engine::Workspace> workspace;
    std::unique_ptr<engine::Database> ownRead, ownWrite;
    // Also reached when currentWarehouse_ returned no read session.
    if (!use.read) {
        // As an open makes them: a read-only session for the check's queries, and a
        // write connection for asking whether the login may create tables.
        const Dialect d = dialectFor(rows->dbType);
        try {
            workspace = familyWorkspace(env_);
            QString user, secret;
            // The login is asked for server types that use one, and just once: both connections
            // below share the answer. For other types user and secret stay empty.
            if (!d.fileDatabase && d.login && askLogin_ &&
                !askLogin_(rows->familyName, user, secret)) {
                lines_ << QStringLiteral("The login was cancelled: nothing was checked.");
                // A cancelled login is not a result: checked() false tells it apart from a family
                // found not sound.
                checked_ = false;
                return false;
            }
            auto open = [&](bool readOnly) {
                return d.fileDatabase
                           ? workspace->openDatabase(accessDatabasePath(rows->dbConn, rows->dbDesc),
                                                     false, readOnly, {})
                           : workspace->openDatabase(
                                 rows->dbDesc, false, readOnly,
                                 serverConnectText(d, rows->dbConn, user, secret));
            };
            ownRead = open(true);
            ownWrite = open(false);
        } catch (const VlError& e) {
            lines_ << "Fault: " + mf + " Database row DBName='" + rows->databaseName +
                          "' columns DBConn, DBDesc - the database does not connect: " +
                          redactSecrets(e.description());
            return false;
        }
        use = {ownRead.get(), ownWrite.get()};
    }
    std::vector<catalog::Finding> findings;
    try {
        // Without a write connection the permission counts as missing, and CanCreateTables is not
        // called.
        findings = catalog::checkFamily(*rows, *use.read, use.write && CanCreateTables(*use.write));
    } catch (const VlError& e) {
        lines_ << "Fault: the warehouse could not be read: " + e.description();
        return false;
    }
    // Closes the connections opened here. A borrowed one belongs to the open report and must stay
    // open.
    for (auto* own : {ownRead.get(), ownWrite.get()})
        if (own) own->close();
    for (const catalog::Finding& f : findings) lines_ << f.line(mf);
    sound_ = catalog::sound(findings);
    lines_ << "Family \"" + rows->familyName + "\" is " + (sound_ ? "sound" : "not sound") + ".";
    return sound_;
}

}  // namespace vl::reports
