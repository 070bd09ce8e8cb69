/*
 * Wraps Qt's modal file and message boxes, turning UTF-8 strings into Qt's and the result back
 * into a path or an index. Each call waits for the user, and without an Owner the dialog has no
 * parent window.
 */
#include "Dialogs.h"

#include <algorithm>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "Form.h"

std::string SelectPhotoFile(TForm* Owner, const std::string& Folder,
                            const std::vector<std::string>& Extensions) {
  QStringList patterns;
  for (const std::string& extension : Extensions) {
    QString name = QString::fromStdString(extension);
    // Both letter cases are listed, as name patterns can be case-sensitive: "jpg" gives "*.jpg
    // *.JPG".
    patterns << "*." + name << "*." + name.toUpper();
  }
  QString path = QFileDialog::getOpenFileName(
      Owner ? Owner->Handle() : nullptr, QStringLiteral("Open a photo"),
      QString::fromStdString(Folder),
      "Photos (" + patterns.join(' ') + ");;" + QStringLiteral("All files (*)"));
  return path.toStdString();
}

std::string SelectSaveFile(TForm* Owner, const std::string& Title, const std::string& Suggested,
                           const std::string& Filter) {
  QString path = QFileDialog::getSaveFileName(
      Owner ? Owner->Handle() : nullptr, QString::fromStdString(Title),
      QString::fromStdString(Suggested), QString::fromStdString(Filter));
  return path.toStdString();
}

std::size_t AskUser(TForm* Owner, const std::string& Question,
                    const std::vector<std::string>& Answers, std::size_t Default) {
  if (Answers.empty()) return 0;
  QMessageBox box(Owner ? Owner->Handle() : nullptr);
  box.setWindowTitle(Owner ? QString::fromStdString(Owner->Caption()) : QString());
  box.setText(QString::fromStdString(Question));
  box.setIcon(QMessageBox::Question);
  std::vector<QPushButton*> buttons;
  for (std::size_t i = 0; i < Answers.size(); ++i) {
    // The role lets the desktop place the buttons its own way, so the index returned comes from
    // the order in Answers and not from the screen. Of three answers the first accepts, the second
    // is destructive and the third rejects; a single answer accepts.
    QMessageBox::ButtonRole role = i == 0                    ? QMessageBox::AcceptRole
                                   : i + 1 == Answers.size() ? QMessageBox::RejectRole
                                                             : QMessageBox::DestructiveRole;
    buttons.push_back(box.addButton(QString::fromStdString(Answers[i]), role));
  }
  // A Default past the end falls back to the last answer: 5 with three answers becomes 2.
  box.setDefaultButton(buttons[std::min(Default, buttons.size() - 1)]);
  box.setEscapeButton(buttons.back());
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return i;
  return Answers.size() - 1;
}
