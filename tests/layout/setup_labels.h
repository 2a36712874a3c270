/*
 * A constant table gives the label test its expected texts for the top of column 1, looked up by
 * row number minus one. It is data alone and depends on no program header. The group labels from
 * row 31 on are not in it, since they follow a numbered pattern that the test spells out itself.
 */
#pragma once
// The labels of setup rows 1 to 30 as a report file holds them, written out here by hand so
// that tests check the program's own table against them.
namespace vltest {

// The order is the contract: entry i belongs to row i + 1, so "Table Name:" at index 10 is row 11
// and "Atom Count:" at index 29 is row 30. A label inserted in the middle shifts each later one
// off its row. With the bound fixed at 30, an extra entry does not compile, but a missing one
// leaves a null pointer at the end.
inline constexpr const char* kSetupHeaderLabels[30] = {"Report Descriptor:",
                                                       "Velmora Version:",
                                                       "Dictionary Version:",
                                                       "Database Type:",
                                                       "Database Name:",
                                                       "Family:",
                                                       "Report Title:",
                                                       "Number of Columns:",
                                                       "Number of Dimensions:",
                                                       "Number of Attributes:",
                                                       "Table Name:",
                                                       "Field Name:",
                                                       "Data Type:",
                                                       "Aggregation Type:",
                                                       "Compare Type:",
                                                       "Display Type:",
                                                       "Reverse Flag:",
                                                       "Hide Flag:",
                                                       "Sort Priority:",
                                                       "Exception:",
                                                       "Reset By:",
                                                       "Break By:",
                                                       "Break Filler:",
                                                       "Format Spec:",
                                                       "Column Head:",
                                                       "Time Type:",
                                                       "Drill Down Report:",
                                                       "Printing Specs:",
                                                       "Status:",
                                                       "Atom Count:"};

}  // namespace vltest
