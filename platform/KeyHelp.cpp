/*
 * Builds a modal dialog on the stack, fills it from the help data from top to bottom (intro,
 * table, notes, Close button), and runs it until it is closed. The widgets are made with new but
 * have the dialog as parent, so they go when it leaves scope. Sizes are worked out last, because
 * they are read from the filled table.
 */
#include "KeyHelp.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Form.h"

namespace {

QString Text(const std::string& Value) {
  return QString::fromStdString(Value);
}

QLabel* Paragraph(const std::string& Value, QWidget* Parent) {
  auto* label = new QLabel(Text(Value), Parent);
  // Plain text is forced, since a label left to detect the format could take "<" in a help text
  // for markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

void ShowKeyHelp(TForm* Owner, const TKeyHelp& Help) {
  QDialog dialog(Owner ? Owner->Handle() : nullptr);
  dialog.setWindowTitle(Text(Help.Title));
  dialog.setAccessibleName(Text(Help.Title));
  auto* layout = new QVBoxLayout(&dialog);
  if (!Help.Intro.empty()) layout->addWidget(Paragraph(Help.Intro, &dialog));

  auto* table = new QTableWidget(static_cast<int>(Help.Rows.size()), 3, &dialog);
  table->setAccessibleName(QStringLiteral("Keys"));
  table->setHorizontalHeaderLabels(
      {QStringLiteral("Keys"), QStringLiteral("What they do"), QStringLiteral("When")});
  table->verticalHeader()->setVisible(false);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setWordWrap(false);
  // Tab leaves the table for the Close button instead of stepping through its cells.
  table->setTabKeyNavigation(false);
  for (int row = 0; row < static_cast<int>(Help.Rows.size()); ++row) {
    const TKeyHelpRow& item = Help.Rows[static_cast<std::size_t>(row)];
    int column = 0;
    for (const std::string* cell : {&item.Keys, &item.What, &item.When})
      table->setItem(row, column++, new QTableWidgetItem(Text(*cell)));
  }
  // Measures the cells' contents, so the rows must be filled by now; the width sum below relies on
  // it.
  table->resizeColumnsToContents();
  table->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table, 1);
  for (const std::string& note : Help.Notes) layout->addWidget(Paragraph(note, &dialog));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  // Close carries the reject role, so the button ends the dialog the same way as Escape.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // The key that opened the help closes it again.
  auto* close = new QShortcut(QKeySequence(Qt::Key_F1), &dialog);
  QObject::connect(close, &QShortcut::activated, &dialog, &QDialog::reject);

  // Wide enough for every column, as tall as the rows need within the screen.
  int width = table->verticalHeader()->width() + 8;
  for (int column = 0; column < table->columnCount(); ++column) width += table->columnWidth(column);
  int height = table->horizontalHeader()->height() + 8;
  for (int row = 0; row < table->rowCount(); ++row) height += table->rowHeight(row);
  QRect screen = dialog.screen() ? dialog.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  // Leaves room for the dialog's margins: with the fallback screen of 1024 x 768 the width stops
  // at 921 - 40 = 881 and the height at 384, and the table scrolls beyond that.
  width = std::min(width, screen.width() * 9 / 10 - 40);
  table->setMinimumSize(width, std::min(height, screen.height() / 2));
  // The paragraphs wrap at the table's width, so that the dialog knows how tall they are.
  for (QLabel* label : dialog.findChildren<QLabel*>()) label->setFixedWidth(width);
  dialog.adjustSize();
  // Gives the arrow keys a row to start from; a table without rows has no cell to select.
  if (table->rowCount() > 0) table->setCurrentCell(0, 0);
  table->setFocus();
  dialog.exec();
}
