#pragma once
// The About box (form "frmAbout", caption "About..."): the application title, the
// program's version and the machine's memory figures, read from /proc/meminfo.
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;

namespace vl::window {

// Memory figures in the form the About box shows them. The page file is the swap area.
struct MemoryFigures {
    int pageFileUsePercent = 0;  // (1 - swap free / swap total) x 100; 0 without swap
    int memoryLoadPercent = 0;   // (1 - available / total physical memory) x 100
    qint64 mbFree = 0;           // whole part of (available memory in bytes / 1,000,000)
};

// Figures from the text of a meminfo file (values in kB). Nothing when MemTotal is
// missing or zero.
std::optional<MemoryFigures> memoryFiguresFromMeminfo(const QString& text);
// Reads the file (default /proc/meminfo); nothing when it cannot be read or parsed.
std::optional<MemoryFigures> readMemoryFigures(const QString& path = "/proc/meminfo");

// "Version " + major.minor.revision.
QString versionLabelText(const QString& version);

class AboutBox : public QDialog {
  public:
    AboutBox(const QString& applicationTitle, const QString& version,
             const std::optional<MemoryFigures>& memory, QWidget* parent = nullptr);

    QString titleText() const;
    QString versionText() const;
    int pageFileGauge() const;
    int memoryLoadGauge() const;
    QString freeText() const;

  private:
    QLabel* title_;
    QLabel* version_;
    QProgressBar* pageFile_;
    QProgressBar* memoryLoad_;
    QLabel* free_;
};

}  // namespace vl::window
