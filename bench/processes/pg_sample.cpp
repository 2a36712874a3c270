// Writes the sample warehouse into a PostgreSQL database, with a metadata database, a
// workgroup file and the sample reports in a folder pointing at it: the server side of
// compare_processes.py.
//
//   pg_sample FOLDER HOST PORT USER PASSWORD DBNAME FACT_ROWS
#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include "app/errors.h"
#include "engine/workgroup.h"
#include "tools/sample.h"
#include "tools/sample_reports.h"

// Returns 2 for a wrong number of arguments, 1 when a step throws a VlError, whose text goes to
// stderr, and 0 on success.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    QTextStream err(stderr);
    // The program's name plus seven arguments.
    if (a.size() != 8) {
        err << "usage: pg_sample FOLDER HOST PORT USER PASSWORD DBNAME FACT_ROWS\n";
        return 2;
    }
    const QString folder = a[1], host = a[2], user = a[4], password = a[5], dbname = a[6];
    const int port = a[3].toInt();
    try {
        {
            // The inner block ends the life of the connection object and its query before
            // removeDatabase, which needs that no object still uses the connection.
            QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", "admin");
            admin.setHostName(host);
            admin.setPort(port);
            admin.setUserName(user);
            admin.setPassword(password);
            // A database cannot be dropped from a session connected to it, so the work starts from
            // the server's standing "postgres" database.
            admin.setDatabaseName("postgres");
            if (!admin.open()) throw vl::VlError(1, admin.lastError().text());
            QSqlQuery q(admin);
            // An existing database of this name is lost with its contents.
            q.exec("DROP DATABASE IF EXISTS " + dbname);
            if (!q.exec("CREATE DATABASE " + dbname)) throw vl::VlError(1, q.lastError().text());
        }
        QSqlDatabase::removeDatabase("admin");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "sample");
            db.setHostName(host);
            db.setPort(port);
            db.setUserName(user);
            db.setPassword(password);
            db.setDatabaseName(dbname);
            if (!db.open()) throw vl::VlError(1, db.lastError().text());
            vl::sample::SampleOptions o;
            o.factRows = a[7].toLongLong();
            vl::sample::fillWarehouse(db, o);
            // Gives the server's planner current statistics after the bulk load. The temporary
            // query is gone at the end of the statement, before the connection is removed.
            QSqlQuery(db).exec("ANALYZE");
        }
        QSqlDatabase::removeDatabase("sample");
        // Creates FOLDER too if needed, so it comes before the files written there.
        QDir().mkpath(folder + "/Query");
        vl::engine::createWorkgroupFile(folder + "/" + vl::sample::kWorkgroupFile, "admin",
                                        QString());
        vl::sample::WarehouseLocation where;
        where.dbType = "POSTGRESQL";
        where.dbDesc = dbname;
        where.dbConn = QString("host=%1 port=%2 dbname=%3").arg(host).arg(port).arg(dbname);
        // The reports are given this path, so the metadata is written first.
        const QString metadata = folder + "/" + vl::sample::kMetadataFile;
        vl::sample::writeMetadata(metadata, where);
        vl::sample::writeSampleReports(folder + "/Query", metadata);
    } catch (const vl::VlError& e) {
        err << e.description() << "\n";
        return 1;
    }
    return 0;
}
