#pragma once
// The dialog of File > Open for users' own files (TPS, NTS, Morphologika, CSV and Kervano files
// saved by other programs): the importer's format, grouping rules and what marks a missing
// landmark and becomes of it, with a preview of the first specimens and the keys the rules give
// them, redone as the rules are typed.
#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "exchange/exchange.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kervano::gui {

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    // inputs: the files, read once.
    // inputs: the files, read once; rules: what the dialog opens with.
    explicit ImportDialog(std::vector<exchange::Input> inputs, QWidget* parent = nullptr,
                          const exchange::ImportOptions& rules = {});

    // What the importer made with the rules shown, once OK is pressed; nothing when the dialog
    // was closed or the rules are refused.
    const std::optional<exchange::Imported>& imported() const { return imported_; }
    exchange::ImportOptions options() const;

    QLineEdit* populationRule() const { return population_; }
    QLineEdit* familyRule() const { return family_; }
    QLineEdit* individualRule() const { return individual_; }
    QComboBox* formatBox() const { return format_; }
    // A coordinate equal to this number marks a missing landmark (empty: none); a negative one
    // does when ticked; what becomes of them (the first choice: the import is refused with a
    // table of them).
    QLineEdit* missingValue() const { return missingValue_; }
    QCheckBox* negativeMissing() const { return negativeMissing_; }
    QComboBox* estimateBox() const { return estimate_; }
    QTableWidget* preview() const { return preview_; }
    QLabel* summary() const { return summary_; }
    QPushButton* okButton() const { return ok_; }

    // The specimens the preview shows at most.
    static constexpr int kPreviewRows = 12;

private:
    void refresh();

    std::vector<exchange::Input> inputs_;
    std::optional<exchange::Imported> imported_;
    QComboBox* format_;
    QLineEdit* population_;
    QLineEdit* family_;
    QLineEdit* individual_;
    QCheckBox* curves_;
    QCheckBox* scale_;
    QLineEdit* missingValue_;
    QCheckBox* negativeMissing_;
    QComboBox* estimate_;
    QTableWidget* preview_;
    QLabel* summary_;
    QPushButton* ok_;
};

}  // namespace kervano::gui
