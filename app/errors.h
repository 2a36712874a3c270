#pragma once
// The error type of the whole program. Every failure that ends a step is thrown as a
// VlError carrying a number, a description and a source; the central handler
// (ErrorHandler::HandleError) classifies it by number. Expected outcomes (a refused
// input, nothing pending) are return values, never VlErrors.
#include <QString>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace vl {

// The program's own error numbers count from this base (hexadecimal 80040000).
inline constexpr int32_t kAppErrorBase = -2147221504;

enum AppErrorOffset : int32_t {
    kReportBug = 0,          // log without a message box
    kLoginFailure = 2,       // "Login failure" / "No Database Defined"
    kBadDimensionTable = 3,  // "Bad Dimension Table"
    kAbortReport = 1000,     // "Abort Report"
    kAbortOpen = 1001,       // "Abort Open or New Report"
    kAbortClose = 1002,      // "Abort Close Report"
    kAbortBatch = 1003,      // "Abort Batch Report"
};

inline constexpr int32_t appError(int32_t offset) { return kAppErrorBase + offset; }

// Numbers the program uses for conditions of its own platform layers. They sit in the
// ranges the central handler classifies (see error_handler.h).
namespace errnum {
inline constexpr int32_t kFileDialogCancelled = 32755;  // user cancelled a file dialog
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileExists = 58;
inline constexpr int32_t kPathNotFound = 76;
inline constexpr int32_t kFileIo = 57;  // device I/O error
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kDiskFull = 61;
inline constexpr int32_t kInvalidArgument = 5;  // invalid procedure call or argument
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kGridError = 30000;  // spreadsheet component error
inline constexpr int32_t kPrinterError = 482;
}  // namespace errnum

// One entry of the database engine's error list, lowest level first.
struct EngineErrorEntry {
    int32_t number = 0;
    QString description;
    QString source;
};

class VlError : public std::exception {
  public:
    VlError(int32_t number, QString description, QString source = {},
            std::vector<EngineErrorEntry> engineErrors = {})
        : number_(number),
          description_(std::move(description)),
          source_(std::move(source)),
          engineErrors_(std::move(engineErrors)),
          what_(description_.toStdString()) {}

    int32_t number() const { return number_; }
    const QString& description() const { return description_; }
    const QString& source() const { return source_; }
    // The engine's error list at the time of the error (empty for non-engine errors).
    const std::vector<EngineErrorEntry>& engineErrors() const { return engineErrors_; }
    // The operating system's last error code when the error was raised (errno).
    int32_t systemError() const { return systemError_; }
    void setSystemError(int32_t e) { systemError_ = e; }

    const char* what() const noexcept override { return what_.c_str(); }

  private:
    int32_t number_;
    QString description_;
    QString source_;
    std::vector<EngineErrorEntry> engineErrors_;
    int32_t systemError_ = 0;
    std::string what_;
};

// Thrown when the program must end at once (the user chose to exit from a dialog, a
// fatal start-up error). Top-level event handlers catch it and quit the event loop.
class ProgramEnd : public std::exception {
  public:
    explicit ProgramEnd(int code = 0) : code_(code) {}
    int code() const { return code_; }
    const char* what() const noexcept override { return "program end"; }

  private:
    int code_;
};

}  // namespace vl
