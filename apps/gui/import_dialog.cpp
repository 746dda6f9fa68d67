/*
 * Lets the user set the rules of an import and see their effect at once. The constructor fills the
 * controls from the rules given and then connects them to refresh, which runs the import on the
 * inputs held in memory, keeps the result and shows its first rows or the reason it was refused.
 * OK is enabled exactly when the last run succeeded, so an accepted dialog has a result that
 * matches the rules on show. options() turns the controls back into rules, both for refresh and
 * for the caller.
 */
#include "import_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace kervano::gui {
namespace {

// The fields of one line of the groups table (plain CSV: quoted fields may hold commas).
QStringList csvFields(const std::string& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote character: "a""b" gives a"b. The
            // second one is skipped so that it does not end the field.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += QLatin1Char('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += QChar::fromLatin1(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
        } else {
            field += QChar::fromLatin1(c);
        }
    }
    // The last field has no comma after it, so it is added here; an empty line therefore gives one
    // empty field.
    fields << field;
    return fields;
}

// The box stores the enum value with each entry and finds it again by that value, so these rows
// can be reordered freely. The estimates below go by their position instead.
const std::vector<std::pair<const char*, exchange::Format>> kFormats{
    {"Told from the content", exchange::Format::Detect}, {"TPS", exchange::Format::Tps},
    {"NTS", exchange::Format::Nts}, {"Morphologika", exchange::Format::Morphologika},
    {"CSV or TSV table", exchange::Format::Table}, {"Kervano file", exchange::Format::Kervano}};

// What becomes of missing landmarks, as the batch's --estimate names it; nothing: the import is
// refused with a table of them.
const std::vector<std::pair<const char*, std::optional<missing::Method>>> kEstimates{
    {"Refuse the import and list them", std::nullopt},
    {"Estimate by thin-plate spline (tps)", missing::Method::Tps},
    {"Estimate by regression", missing::Method::Regression},
    {"Leave their specimens out (drop)", missing::Method::Drop}};

// The number that marks a missing coordinate, as the files write it ("." its decimal point
// whatever the regional setting), as the batch's --missing reads it.
std::optional<double> missingValueOf(const std::string& text) {
    // from_chars ignores the locale and takes neither leading blanks nor a plus sign, so callers
    // trim the text first.
    double value = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "1,5" stops at the comma and is refused. "inf" and "nan"
    // do parse, and isfinite turns them away.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

// The controls are filled from the rules before their signals are connected, so opening the dialog
// runs the import once, at the end, and not once per field.
ImportDialog::ImportDialog(std::vector<exchange::Input> inputs, QWidget* parent, const exchange::ImportOptions& rules)
    : QDialog(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("importDialog"));
    QStringList names;
    // The title shows the part of each path after its last slash.
    for (const auto& input : inputs_) names << QString::fromStdString(input.name).section(QLatin1Char('/'), -1);
    setWindowTitle(tr("Import %1").arg(names.join(QStringLiteral(", "))));

    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("cboFormat"));
    for (const auto& [name, format] : kFormats) format_->addItem(tr(name), static_cast<int>(format));
    const QString ruleHelp = tr("A column, label or TPS tag name, or a regular expression whose group is taken "
                                "from the specimen's id; empty: none");
    population_ = new QLineEdit(this);
    population_->setObjectName(QStringLiteral("txtPopulation"));
    family_ = new QLineEdit(this);
    family_->setObjectName(QStringLiteral("txtFamily"));
    individual_ = new QLineEdit(this);
    individual_->setObjectName(QStringLiteral("txtIndividual"));
    for (QLineEdit* rule : {population_, family_, individual_}) {
        rule->setToolTip(ruleHelp);
        rule->setPlaceholderText(tr("none"));
    }
    curves_ = new QCheckBox(tr("TPS &curve points as landmarks after the fixed ones"), this);
    curves_->setChecked(true);
    scale_ = new QCheckBox(tr("Multiply TPS coordinates by their &SCALE="), this);
    missingValue_ = new QLineEdit(this);
    missingValue_->setObjectName(QStringLiteral("txtMissing"));
    missingValue_->setPlaceholderText(tr("none (NA, NaN, an empty cell or an NTS header's code always mark one)"));
    missingValue_->setToolTip(tr("A coordinate equal to this number marks a missing landmark, for example -999"));
    negativeMissing_ = new QCheckBox(tr("A ne&gative coordinate marks a missing landmark"), this);
    negativeMissing_->setObjectName(QStringLiteral("chkNegativeMissing"));
    estimate_ = new QComboBox(this);
    estimate_->setObjectName(QStringLiteral("cboEstimate"));
    // The entry's number is its index in kEstimates, which options() uses to look the method up;
    // the box must keep the table's order.
    for (std::size_t i = 0; i < kEstimates.size(); ++i) estimate_->addItem(tr(kEstimates[i].first), static_cast<int>(i));

    auto* form = new QFormLayout;
    form->addRow(tr("&Format:"), format_);
    form->addRow(tr("&Population:"), population_);
    form->addRow(tr("Fa&mily:"), family_);
    form->addRow(tr("&Individual:"), individual_);
    form->addRow(QString(), curves_);
    form->addRow(QString(), scale_);
    form->addRow(tr("Missing &value:"), missingValue_);
    form->addRow(QString(), negativeMissing_);
    form->addRow(tr("Missing &landmarks:"), estimate_);
    auto* help = new QLabel(tr("Without rules, ids that are keys P.F.I give those numbers; otherwise a level without a "
                               "rule is 1 and the individual is the specimen's number within its family."),
                            this);
    help->setWordWrap(true);

    preview_ = new QTableWidget(0, 5, this);
    preview_->setObjectName(QStringLiteral("tblPreview"));
    preview_->setHorizontalHeaderLabels({tr("Specimen"), tr("Key"), tr("Population"), tr("Family"), tr("Individual")});
    preview_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    preview_->verticalHeader()->setVisible(false);
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->setMinimumHeight(180);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("lblSummary"));
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::PlainText);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(tr("&Import"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(help);
    layout->addWidget(new QLabel(tr("The first specimens and their keys:"), this));
    layout->addWidget(preview_, 1);
    layout->addWidget(summary_);
    layout->addWidget(buttons);
    resize(640, 520);

    // findData gives -1 for a format that is not in the box; the first entry, detection from the
    // content, is shown then.
    format_->setCurrentIndex(std::max(0, format_->findData(static_cast<int>(rules.format))));
    population_->setText(QString::fromStdString(rules.population));
    family_->setText(QString::fromStdString(rules.family));
    individual_->setText(QString::fromStdString(rules.individual));
    curves_->setChecked(rules.curves);
    scale_->setChecked(rules.applyScale);
    // 17 significant digits bring a double back exactly, and QString::number writes "." whatever
    // the locale, which is what missingValueOf reads.
    if (rules.missingValue) missingValue_->setText(QString::number(*rules.missingValue, 'g', 17));
    negativeMissing_->setChecked(rules.negativeMissing);
    // The optionals are compared as they are, so rules without a method select the first entry,
    // the refusal.
    for (std::size_t i = 0; i < kEstimates.size(); ++i)
        if (kEstimates[i].second == rules.estimate) estimate_->setCurrentIndex(static_cast<int>(i));
    for (QComboBox* box : {format_, estimate_}) connect(box, &QComboBox::currentIndexChanged, this, &ImportDialog::refresh);
    for (QLineEdit* rule : {population_, family_, individual_, missingValue_})
        connect(rule, &QLineEdit::textChanged, this, &ImportDialog::refresh);
    for (QCheckBox* box : {curves_, scale_, negativeMissing_})
        connect(box, &QCheckBox::toggled, this, &ImportDialog::refresh);
    // Fills the preview and settles the state of OK for the rules the dialog opens with.
    refresh();
}

// Reads the controls as they stand. Text that is no number gives no missing value here, just as an
// empty box does; refresh tells the two apart and keeps OK disabled for the first.
exchange::ImportOptions ImportDialog::options() const {
    exchange::ImportOptions o;
    o.format = static_cast<exchange::Format>(format_->currentData().toInt());
    o.curves = curves_->isChecked();
    o.applyScale = scale_->isChecked();
    o.population = population_->text().toStdString();
    o.family = family_->text().toStdString();
    o.individual = individual_->text().toStdString();
    o.missingValue = missingValueOf(missingValue_->text().trimmed().toStdString());
    o.negativeMissing = negativeMissing_->isChecked();
    // A box without a selection has index -1, which counts as the first entry.
    o.estimate = kEstimates[static_cast<std::size_t>(std::max(0, estimate_->currentIndex()))].second;
    return o;
}

// Drops the old result before anything else, so that each early return leaves imported() empty and
// OK disabled.
void ImportDialog::refresh() {
    imported_.reset();
    preview_->setRowCount(0);
    // An empty box means no marker and passes; text that does not read as a number stops here,
    // before an import that would silently ignore it.
    if (const QString value = missingValue_->text().trimmed();
        !value.isEmpty() && !missingValueOf(value.toStdString())) {
        summary_->setText(tr("The missing value is the number that marks a missing coordinate (-999, 9999.5, with . "
                             "as the decimal point), not \"%1\".")
                              .arg(value));
        ok_->setEnabled(false);
        return;
    }
    try {
        // The full import runs on every change, not just the rows previewed, so that its result
        // can be handed over as it is when OK is pressed.
        imported_ = exchange::importInputs(inputs_, options());
    } catch (const exchange::ExchangeError& e) {
        // A refusal with a table (the missing landmarks) lines its columns up.
        const QString why = QString::fromStdString(e.what());
        // A message of several lines holds a table and gets a fixed-width font; a single line
        // keeps the dialog's own. A later success puts the normal font back.
        summary_->setFont(why.contains(QLatin1Char('\n')) ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : font());
        summary_->setText(why);
        ok_->setEnabled(false);
        return;
    }
    summary_->setFont(font());
    const exchange::Imported& r = *imported_;
    // Such a file has no groups to preview, so the table stays empty and the import can still be
    // accepted.
    if (r.phenotypes) {
        summary_->setText(tr("A Kervano phenotypes file: it is read as it is."));
    } else {
        summary_->setText(tr("%1 specimens of %2 landmarks in %3 populations and %4 families.")
                              .arg(r.specimens)
                              .arg(r.landmarks)
                              .arg(r.populations)
                              .arg(r.families));
        // Added after the counts when the import met missing landmarks, so that the user sees what
        // became of them before accepting.
        if (!r.missingSummary.empty())
            summary_->setText(summary_->text() + QLatin1Char(' ') +
                              QString::fromStdString(missing::headerLine(r.missingSummary)) + QLatin1Char('.'));
        std::istringstream groups(r.groups);
        std::string line;
        std::getline(groups, line);  // the header: key,population,family,individual,id,...
        // The row count is tested before a line is read, so the loop ends at kPreviewRows rows or
        // at the end of the groups, whichever comes first.
        while (preview_->rowCount() < kPreviewRows && std::getline(groups, line)) {
            const QStringList f = csvFields(line);
            // A line with too few fields is passed over and takes up no row of the preview.
            if (f.size() < 5) continue;
            const int row = preview_->rowCount();
            preview_->insertRow(row);
            // The table starts with the specimen, the CSV with the key: 1.2.3,1,2,3,ab12 is shown
            // as ab12, 1.2.3, 1, 2, 3.
            const QStringList shown{f[4], f[0], f[1], f[2], f[3]};
            for (int c = 0; c < shown.size(); ++c) preview_->setItem(row, c, new QTableWidgetItem(shown[c]));
        }
    }
    // Reached when the import went through; the refusals have returned by now.
    ok_->setEnabled(true);
}

}  // namespace kervano::gui
