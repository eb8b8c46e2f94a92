#pragma once

#include <QDialog>

#include "window/board_window.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace vek::window::qt {

// The first start's questions, asked when the board's settings are missing: this node's
// identity, the outgoing queue, the users folder, the STATUS databank, and whether to
// make this node's file. OK writes them through the form; Cancel writes nothing.
class SetupDialog : public QDialog {
 public:
  SetupDialog(QWidget* parent, Window& form);

  // The answers as they stand.
  Setup Answers() const;

  void accept() override;

 private:
  // OK takes a click only for answers that can be written; the line below says why not.
  void Check();

  Window& form_;
  QLineEdit* node_;
  QLineEdit* outgoing_;
  QLineEdit* users_;
  QLineEdit* status_;
  QCheckBox* node_file_;
  QLabel* fault_;
  QDialogButtonBox* buttons_;
};

}  // namespace vek::window::qt
