/*
 * Collects the size, header flag, line width and cell texts of a table in a dialog and hands them
 * out as one TabellenVorlage. The counter buttons and the clipboard both write _zeilen and
 * _spalten and then call _anpassen(), which adds or deletes the fields in _felder until they match
 * and ends in _zeigen() for labels, buttons and bold type. vorlage() reads the fields back, so the
 * text lives in the widgets alone. _anpassen() needs the number labels, their buttons and _raster,
 * which is why the constructor calls it last.
 */
#include "widgets/tabellen_dialog.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"
#include "widgets/fluss_layout.h"

#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace velmor {

namespace {

// The member default of _linienBreite must be one of these values, because the constructor selects
// it by looking it up in the list.
const double k_linienBreiten[] = {0.25, 0.5, 0.75, 1.0, 1.5};

// "0,25", "1,0" ("0.25", "1.0" in English): one decimal at least, the
// language's decimal sign.
QString breiteText(double wert) {
    // Only one zero is dropped, so a decimal always remains: 1.0 goes from "1,00" to "1,0", 0.5
    // from "0,50" to "0,5", and "0,25" stays as it is.
    QString t = sprache::zahlText(2, wert);
    if (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    return t;
}

}  // namespace

TabellenDialog::TabellenDialog(QWidget* eltern) : QDialog(eltern) {
    setObjectName(QStringLiteral("tabellen_dialog"));
    setWindowTitle(sprache::tr("Tabelle einfügen"));
    // The dialog deletes itself when it closes, so the fields have to be read before that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 460);
    auto* layout = new QVBoxLayout(this);

    auto* leiste = new QWidget(this);
    auto* fluss = new FlussLayout(leiste, 12, 8);
    // Installs the row layout on `w` before returning it; _zaehler() relies on this to find the
    // parent for its widgets through the layout.
    auto reiheIn = [&](QWidget* w) {
        auto* r = new QHBoxLayout(w);
        r->setContentsMargins(0, 0, 0, 0);
        fluss->addWidget(w);
        return r;
    };
    _zeilenZahl = _zaehler(reiheIn(new QWidget(leiste)), sprache::tr("Zeilen"), maxZeilen,
                           QStringLiteral("tabelle_zeilen"), [this](int n) {
                               _zeilen = n;
                               _anpassen();
                           });
    _spaltenZahl = _zaehler(reiheIn(new QWidget(leiste)), sprache::tr("Spalten"), maxSpalten,
                            QStringLiteral("tabelle_spalten"), [this](int n) {
                                _spalten = n;
                                _anpassen();
                            });
    auto* kopf = new QPushButton(sprache::tr("Kopfzeile"), leiste);
    kopf->setObjectName(QStringLiteral("tabelle_kopf"));
    kopf->setCheckable(true);
    kopf->setChecked(_kopfzeile);
    // The header flag only changes how row 0 looks, so _zeigen() is enough and no field is added
    // or removed.
    connect(kopf, &QPushButton::toggled, this, [this](bool an) {
        _kopfzeile = an;
        _zeigen();
    });
    fluss->addWidget(kopf);
    auto* linie = new QComboBox(leiste);
    linie->setObjectName(QStringLiteral("tabelle_linie"));
    for (double b : k_linienBreiten)
        linie->addItem(sprache::tr("Linie {0} pt", {breiteText(b)}), b);
    // Finds the entry whose stored number equals the default, 0.75 at index 2. This happens before
    // the signal is connected, so the handler does not run for it.
    linie->setCurrentIndex(linie->findData(_linienBreite));
    connect(linie, &QComboBox::currentIndexChanged, this, [this, linie](int i) {
        // Qt reports -1 when no entry is selected; the last width is then kept.
        if (i >= 0)
            _linienBreite = linie->itemData(i).toDouble();
    });
    fluss->addWidget(linie);
    auto* einfuegen = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-paste")),
                                      sprache::tr("Aus Zwischenablage (Excel)"), leiste);
    einfuegen->setObjectName(QStringLiteral("tabelle_einfuegen"));
    // Push buttons in a QDialog are auto-default, so Enter could press this one and overwrite the
    // cells; here that is switched off.
    einfuegen->setAutoDefault(false);
    connect(einfuegen, &QPushButton::clicked, this, [this] { _einfuegen(); });
    fluss->addWidget(einfuegen);
    layout->addWidget(leiste);

    auto* flaeche = new QScrollArea(this);
    flaeche->setWidgetResizable(true);
    auto* innen = new QWidget(flaeche);
    _raster = new QGridLayout(innen);
    _raster->setSpacing(4);
    // The inner widget is stretched to the scroll area; the alignment keeps a small table packed
    // in the top left corner instead of spread out.
    _raster->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    flaeche->setWidget(innen);
    layout->addWidget(flaeche, 1);

    layout->addWidget(dialog_bau::kleinerText(
        sprache::tr("Danach den Platz auf der Seite aufziehen. Die Tabelle wird fester Seiteninhalt; bis zum "
                    "Speichern lässt sie sich rückgängig machen."),
        this));
    dialog_bau::knoepfe(this, QStringLiteral("tabelle_ok"), sprache::tr("Platz aufziehen"));
    // Creates the first 4 by 3 fields. Both counts are at least 1, so the cell focused next
    // exists.
    _anpassen();
    // Typing starts in the first cell.
    _felder[0][0]->setFocus();
}

// The label's text is the number the buttons count from. `aendern` must therefore lead to
// _zeigen(), which writes the new value back; the label stays empty until _zeigen() first runs.
QLabel* TabellenDialog::_zaehler(QHBoxLayout* reihe, const QString& titel, int maximum, const QString& schluessel,
                                 std::function<void(int)> aendern) {
    QWidget* eltern = reihe->parentWidget();
    reihe->addWidget(new QLabel(titel, eltern));
    auto* minus = new QPushButton(QStringLiteral("−"), eltern);
    // _zeigen() finds both buttons again by the key plus _minus or _plus, so these names must
    // change together with the lookup there.
    minus->setObjectName(schluessel + QStringLiteral("_minus"));
    auto* zahl = new QLabel(eltern);
    zahl->setObjectName(schluessel);
    zahl->setMinimumWidth(24);
    zahl->setAlignment(Qt::AlignCenter);
    auto* plus = new QPushButton(QStringLiteral("+"), eltern);
    plus->setObjectName(schluessel + QStringLiteral("_plus"));
    for (QPushButton* k : {minus, plus}) {
        k->setAutoDefault(false);
        k->setFixedWidth(32);
    }
    // The buttons act on the number as it stands when pressed.
    connect(minus, &QPushButton::clicked, this, [zahl, aendern] {
        const int n = zahl->text().toInt();
        // At 2 the button still hands on 1; at 1 it does nothing, so a table keeps at least one
        // row and one column.
        if (n >= 2)
            aendern(n - 1);
    });
    connect(plus, &QPushButton::clicked, this, [zahl, maximum, aendern] {
        const int n = zahl->text().toInt();
        if (n < maximum)
            aendern(n + 1);
    });
    reihe->addWidget(minus);
    reihe->addWidget(zahl);
    reihe->addWidget(plus);
    return zahl;
}

// Rows are matched first, then the columns of each row. Going from 4 to 5 rows of 3 columns
// appends one empty list, which the loop below fills with 3 fields.
void TabellenDialog::_anpassen() {
    while (_felder.size() < _zeilen)
        _felder.append(QList<QLineEdit*>());
    // Deleting a field also takes it out of the grid layout, so nothing needs to be removed from
    // _raster by hand.
    while (_felder.size() > _zeilen)
        qDeleteAll(_felder.takeLast());
    for (int r = 0; r < _felder.size(); ++r) {
        QList<QLineEdit*>& reihe = _felder[r];
        while (reihe.size() < _spalten) {
            auto* feld = new QLineEdit(_raster->parentWidget());
            // The present length of the row is the index of the new column. Fields come and go
            // only at the ends, so names and grid positions stay right for those that remain.
            feld->setObjectName(QStringLiteral("zelle_%1_%2").arg(r).arg(reihe.size()));
            feld->setFixedWidth(110);
            _raster->addWidget(feld, r, static_cast<int>(reihe.size()));
            reihe.append(feld);
        }
        while (reihe.size() > _spalten)
            delete reihe.takeLast();
    }
    _zeigen();
}

void TabellenDialog::_zeigen() {
    _zeilenZahl->setText(QString::number(_zeilen));
    _spaltenZahl->setText(QString::number(_spalten));
    // Looks the button up by its object name among all children of the dialog, as no pointers to
    // the buttons are kept.
    const auto knopf = [this](const QLabel* zahl, const char* rand) {
        return findChild<QPushButton*>(zahl->objectName() + QLatin1String(rand));
    };
    knopf(_zeilenZahl, "_minus")->setEnabled(_zeilen >= 2);
    knopf(_zeilenZahl, "_plus")->setEnabled(_zeilen < maxZeilen);
    knopf(_spaltenZahl, "_minus")->setEnabled(_spalten >= 2);
    knopf(_spaltenZahl, "_plus")->setEnabled(_spalten < maxSpalten);
    for (int r = 0; r < _felder.size(); ++r)
        for (QLineEdit* feld : _felder[r]) {
            QFont f = feld->font();
            f.setPointSize(13);
            // Set on every field each time, since new fields start with the default font and the
            // header can be switched at any moment.
            f.setBold(_kopfzeile && r == 0);
            feld->setFont(f);
        }
}

void TabellenDialog::_einfuegen() {
    // Only what the dialog can show is read: a pasted text may hold millions
    // of cells.
    const QList<QStringList> zellen =
        tabelle::zellenAusText(QGuiApplication::clipboard()->text(), maxZeilen, maxSpalten);
    // Without cells the table keeps its size and its texts.
    if (zellen.isEmpty())
        return;
    _zeilen = std::clamp(static_cast<int>(zellen.size()), 1, maxZeilen);
    // The first row alone decides the number of columns, and the clamp leaves at least one.
    // Pasting 3 rows with 2 cells in the first turns a 4 by 3 table into 3 by 2.
    _spalten = std::clamp(static_cast<int>(zellen.first().size()), 1, maxSpalten);
    _anpassen();
    // Every remaining field is overwritten. value(c) gives an empty string where a row is shorter
    // than the first; indexing would run past its end.
    for (int r = 0; r < _zeilen; ++r)
        for (int c = 0; c < _spalten; ++c)
            _felder[r][c]->setText(zellen[r].value(c));
}

// Every row has the same length, since _anpassen() keeps them all at _spalten. Empty cells are
// included and texts are taken as typed, without trimming.
TabellenVorlage TabellenDialog::vorlage() const {
    TabellenVorlage v;
    for (const QList<QLineEdit*>& reihe : _felder) {
        QStringList texte;
        for (const QLineEdit* feld : reihe)
            texte.append(feld->text());
        v.zellen.append(texte);
    }
    v.kopfzeile = _kopfzeile;
    v.linienBreite = _linienBreite;
    return v;
}

namespace tabellen_dialog {

QFuture<std::optional<TabellenVorlage>> tabellenDialog(QWidget* kontext) {
    // Without a context the dialog has no parent. The function passed on below holds a plain
    // pointer, so it may only run while the dialog still exists.
    auto* dialog = new TabellenDialog(kontext ? kontext->window() : nullptr);
    return dialog_bau::oeffnen<TabellenVorlage>(dialog, [dialog] { return dialog->vorlage(); });
}

}  // namespace tabellen_dialog
}  // namespace velmor
