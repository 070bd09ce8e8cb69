#pragma once

// The help screen of a window: every key of its commands in a table (the keys, what they do,
// when), with notes below it; the desktop's own dialog, read by screen readers as a table.

#include <string>
#include <vector>

class TForm;

struct TKeyHelpRow {
  std::string Keys;  // "Ctrl+Y, Ctrl+Shift+Z"
  std::string What;  // UTF-8, as the rest
  std::string When;  // empty for always
};

struct TKeyHelp {
  std::string Title;
  std::string Intro;  // a line above the table
  std::vector<TKeyHelpRow> Rows;
  std::vector<std::string> Notes;  // paragraphs below the table
};

// Shows Help over Owner and waits until it is closed: Escape, F1 or its Close button.
void ShowKeyHelp(TForm* Owner, const TKeyHelp& Help);
