#pragma once
// Reads a written workbook or web page back with a reader of its own (Python's openpyxl
// and html.parser, from Debian), so that a test checks the file as another program sees
// it. The readers print JSON (see read_xlsx.py and read_html.py).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace vltest {

inline QJsonObject readBack(const QString& script, const QString& file) {
    QProcess p;
    p.start(QStringLiteral(VELMORA_PYTHON),
            {QStringLiteral(VELMORA_READERS) + QLatin1Char('/') + script, file});
    EXPECT_TRUE(p.waitForFinished(120000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

inline QJsonObject readXlsx(const QString& file) {
    return readBack(QStringLiteral("read_xlsx.py"), file);
}
inline QJsonObject readHtml(const QString& file) {
    return readBack(QStringLiteral("read_html.py"), file);
}

// The cell of a sheet read by read_xlsx.py (0-based row and column); an empty object
// when the sheet has no such cell.
inline QJsonObject xlsxCell(const QJsonObject& sheet, int row, int col) {
    const QJsonArray rows = sheet.value("rows").toArray();
    if (row >= rows.size()) return {};
    const QJsonArray cells = rows.at(row).toArray();
    return col < cells.size() ? cells.at(col).toObject() : QJsonObject{};
}

}  // namespace vltest
