#pragma once
// Where the windows keep what the user arranged (the splitter between the family diagram
// and the report, the report chooser's size): a settings store of its own beside the
// program's settings ("Velmora Window" of the organisation "Velmora"), so the settings of
// the program stay as they are. A value that was never stored reads as `fallback`.
#include <QSettings>
#include <QString>
#include <QVariant>

namespace vl {

inline QVariant windowSetting(const QString& key, const QVariant& fallback = {}) {
    QSettings store(QStringLiteral("Velmora"), QStringLiteral("Velmora Window"));
    return store.value(key, fallback);
}

inline void rememberWindowSetting(const QString& key, const QVariant& value) {
    QSettings store(QStringLiteral("Velmora"), QStringLiteral("Velmora Window"));
    store.setValue(key, value);
}

}  // namespace vl
