#pragma once
// The dimension browser and the studies in the main window: the dimension panels' browse
// button opens the browser (the panel's lists are read again once it closes), the menu
// entries "Create Study from Report" and "Remove Study from Report", and the panels'
// Create Study and Delete Study buttons, connected again after every drawschema that
// creates panels. The study boxes' drops are the display's own (display/star_display.h).
//
// attachReportWindow calls it after the star diagram is attached; without a star diagram
// (no data connection) nothing is attached.
namespace vl::reports {

struct ReportWindow;

void attachGroupsAndStudies(ReportWindow& work);

}  // namespace vl::reports
