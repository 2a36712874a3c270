#pragma once
// The program's field type codes: what the engine reports for a column
// (engine::ResultSet::fieldType, as engine::TypeCode) and what the setup area's "Data
// Type" row holds. Defined here, below the engine, so the app's own helpers read them too.
namespace vl::typecode {

enum TypeCode : int {
    kBoolean = 1,
    kByte = 2,
    kInteger = 3,
    kLong = 4,
    kCurrency = 5,
    kNumber = 6,  // single precision
    kDouble = 7,
    kDate = 8,
    kText = 10,
    kMemo = 12,
};

// The numeric codes, byte to double.
inline constexpr bool isNumberCode(int code) { return code >= kByte && code <= kDouble; }
// Text and memo.
inline constexpr bool isTextCode(int code) { return code == kText || code == kMemo; }

}  // namespace vl::typecode
