#include "window/qt/setup_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "window/qt/text_codec.h"

namespace vek::window::qt {
namespace {

QLineEdit* Field(QWidget* parent, const char* name, const QString& value, const QString& example, const QString& tip) {
  auto* field = new QLineEdit(value, parent);
  field->setObjectName(name);
  field->setPlaceholderText(example);
  field->setToolTip(tip);
  return field;
}

}  // namespace

SetupDialog::SetupDialog(QWidget* parent, Window& form) : QDialog(parent), form_(form) {
  setObjectName("Setup");
  setWindowTitle("Set up this node");
  Setup setup;
  try {
    setup = form_.CurrentSetup();
  } catch (const std::exception&) {
    // An unreadable STATUS databank: its identity is asked for afresh.
  }
  auto* intro = new QLabel(
      "The board does not know yet where the cluster's files are. Say so here; the board writes it into "
      "C:\\FileLoc and the STATUS databank, as \"vek db set\" would.",
      this);
  intro->setWordWrap(true);
  node_ = Field(this, "SetupNode", FromBytes(setup.node), "for example NODEA",
                "This node's name, as the other nodes address it");
  outgoing_ = Field(this, "SetupOutgoing", FromBytes(setup.outgoing_queue), "for example C:\\VEK\\Outgoing.Pof",
                    "The interface file that takes this board's posts and replies (\"VEKC PO Input\")");
  users_ = Field(this, "SetupUsers", FromBytes(setup.users_folder), "for example S:\\Nodes",
                 "The folder that holds a file for every node of the cluster (\"VEKC Cluster Nodes\")");
  status_ = Field(this, "SetupStatus", FromBytes(setup.status), "for example C:\\VEK\\STATUS",
                  "The STATUS databank that holds this node's identity and the board's presence (\"STATUS\")");
  node_file_ = new QCheckBox("&Make this node's file in the users folder", this);
  node_file_->setObjectName("SetupNodeFile");
  node_file_->setChecked(setup.create_node_file);
  node_file_->setToolTip("A file named after this node that tells the others where its board's queue is");
  fault_ = new QLabel(this);
  fault_->setObjectName("SetupFault");
  fault_->setWordWrap(true);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* form_layout = new QFormLayout;
  form_layout->addRow("This &node:", node_);
  form_layout->addRow("&Outgoing queue:", outgoing_);
  form_layout->addRow("&Users folder:", users_);
  form_layout->addRow("&STATUS databank:", status_);
  form_layout->addRow(QString(), node_file_);
  auto* column = new QVBoxLayout(this);
  column->addWidget(intro);
  column->addLayout(form_layout);
  column->addWidget(fault_);
  column->addWidget(buttons_);

  for (QLineEdit* field : {node_, outgoing_, users_, status_}) {
    connect(field, &QLineEdit::textChanged, this, [this] { Check(); });
  }
  connect(node_file_, &QCheckBox::toggled, this, [this] { Check(); });
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(fontMetrics().averageCharWidth() * 70, sizeHint().height());
  Check();
}

Setup SetupDialog::Answers() const {
  Setup setup;
  setup.node = ToBytes(node_->text());
  setup.outgoing_queue = ToBytes(outgoing_->text());
  setup.users_folder = ToBytes(users_->text());
  setup.status = ToBytes(status_->text());
  setup.create_node_file = node_file_->isChecked();
  return setup;
}

void SetupDialog::Check() {
  const QString fault = FromBytes(form_.SetupFault(Answers()));
  fault_->setText(fault);
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(fault.isEmpty());
}

void SetupDialog::accept() {
  try {
    form_.ApplySetup(Answers());
  } catch (const std::exception& error) {
    // Stays open: the user may mend the answer and try again, or cancel.
    fault_->setText("Could not write it all: " + FromBytes(error.what()));
    return;
  }
  QDialog::accept();
}

}  // namespace vek::window::qt
