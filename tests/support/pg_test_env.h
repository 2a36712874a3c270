#pragma once
// The PostgreSQL server of the test run, for tests declared with
// velmora_test(... FIXTURES pg). The fixture (pg_server.sh, registered in
// tests/support/CMakeLists.txt) starts one server for the whole ctest run and writes
// $VELMORA_TEST_TMP/pg.env; each test program creates its own database on it, so test
// programs run in parallel.
//
//   auto pg = vltest::pgServer();            // fails the test when there is no server
//   ASSERT_TRUE(pg);
//   QString db = vltest::pgFreshDatabase(*pg, "vl_mytest");   // dropped and re-created
//   ws->openDatabase(db, false, false, vltest::pgConnect(*pg, db));      // QPSQL
//   ws->openDatabase(db, false, false, vltest::pgOdbcConnect(*pg, db));  // psqlODBC
//
// Rule: a missing server is a test FAILURE, never a skip; CI must run these tests.
// Link Qt6::Sql (velmora_engine brings it).
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <QUuid>

#include <optional>

namespace vltest {

struct PgServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString odbcDriver;  // path of psqlodbcw.so
};

// The running server, read from pg.env. Adds a test failure and returns nothing when
// the file is missing or incomplete.
inline std::optional<PgServer> pgServer() {
    const QString dir = qEnvironmentVariable("VELMORA_TEST_TMP");
    QFile f(dir + QStringLiteral("/pg.env"));
    if (dir.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "No PostgreSQL test server: " << f.fileName().toStdString()
                      << " is missing. Run through ctest (fixture \"pg\", pg_server_start).";
        return std::nullopt;
    }
    PgServer s;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key == u"VELMORA_PG_HOST")
            s.host = value;
        else if (key == u"VELMORA_PG_PORT")
            s.port = value.toInt();
        else if (key == u"VELMORA_PG_USER")
            s.user = value;
        else if (key == u"VELMORA_PG_PASSWORD")
            s.password = value;
        else if (key == u"VELMORA_PG_ODBC_DRIVER")
            s.odbcDriver = value;
    }
    if (s.host.isEmpty() || s.port <= 0 || s.user.isEmpty()) {
        ADD_FAILURE() << "Incomplete " << f.fileName().toStdString();
        return std::nullopt;
    }
    return s;
}

// Drops and creates database `name` (lower case letters, digits, _) on the server, with
// `options` after CREATE DATABASE "name" (e.g. "TEMPLATE template0 LOCALE_PROVIDER icu
// ICU_LOCALE 'en-US'"). Returns the name, or an empty text after adding a test failure.
inline QString pgFreshDatabase(const PgServer& s, const QString& name,
                               const QString& options = {}) {
    const QString conn = QStringLiteral("vltest-admin-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            ADD_FAILURE() << "Cannot reach the PostgreSQL test server: "
                          << db.lastError().text().toStdString();
        } else {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
            ok = q.exec(QStringLiteral("CREATE DATABASE \"%1\" %2").arg(name, options));
            if (!ok)
                ADD_FAILURE() << "CREATE DATABASE " << name.toStdString() << ": "
                              << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return ok ? name : QString();
}

// Sessions begun on `database` so far (the server's count), read once every session but
// `hand`'s own has ended (waiting up to five seconds): the difference of two readings is
// what the code between them logged in.
inline qint64 pgSessionsBegun(QSqlDatabase& hand, const QString& database) {
    QSqlQuery q(hand);
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(q.exec("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database +
                           "' AND pid <> pg_backend_pid()"));
        if (q.next() && q.value(0).toInt() == 0) break;
        QThread::msleep(50);
    }
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT pg_stat_clear_snapshot()")));
    EXPECT_TRUE(q.exec("SELECT sessions FROM pg_stat_database WHERE datname = '" + database + "'"));
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Connect text for QPSQL: "POSTGRESQL;host=... port=... dbname=... user=... password=...".
inline QString pgConnect(const PgServer& s, const QString& db, const QString& password = {}) {
    return QStringLiteral("POSTGRESQL;host=%1 port=%2 dbname=%3 user=%4 password=%5")
        .arg(s.host)
        .arg(s.port)
        .arg(db, s.user, password.isEmpty() ? s.password : password);
}

// Connect text for psqlODBC with a driver connection string (no odbc.ini needed).
inline QString pgOdbcConnect(const PgServer& s, const QString& db, const QString& password = {}) {
    return QStringLiteral("ODBC;DRIVER=%1;SERVER=%2;PORT=%3;DATABASE=%4;UID=%5;PWD={%6}")
        .arg(s.odbcDriver, s.host)
        .arg(s.port)
        .arg(db, s.user, password.isEmpty() ? s.password : password);
}

}  // namespace vltest
