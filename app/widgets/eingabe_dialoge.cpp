/*
 * Builds the number prompt and the text prompt and reports each answer through a future. Both take
 * the same path: create the dialog, fill in the input field, add heading and buttons, connect
 * QDialog::finished to a promise, then open without blocking. The answer is read only when the
 * dialog finishes, so the caller must wait for the future instead of expecting a value on return.
 * The two text prompts share one builder and differ only in how they treat Enter and line breaks.
 */
#include "widgets/eingabe_dialoge.h"

#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"
#include "widgets/rechtschreibung.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace velmor::eingabe_dialoge {

namespace {

QDialog* dialogAnlegen(QWidget* kontext, const QString& name, const QString& titel) {
    // The parent is the top-level window, not the widget that asked; without a context the dialog
    // has no parent. WA_DeleteOnClose makes it delete itself after closing, so callers must not
    // keep the pointer.
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(titel);
    dialog->setMinimumWidth(340);
    return dialog;
}

// The title, the content and the two buttons; gives the OK button.
QPushButton* rahmen(QDialog* dialog, const QString& titel, QWidget* inhalt, const QString& praefix) {
    QVBoxLayout* layout = dialog_bau::ueberschrift(dialog, titel);
    layout->addWidget(inhalt);
    return dialog_bau::betonteKnoepfe(dialog, layout, praefix, sprache::tr("OK"));
}

}  // namespace

std::optional<double> zahlAusText(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double wert = t.toDouble(&ok);
    if (!ok || !std::isfinite(wert))
        return std::nullopt;
    return wert;
}

QFuture<std::optional<double>> zahlErfragen(QWidget* kontext, const ZahlFrage& frage) {
    QDialog* dialog = dialogAnlegen(kontext, QStringLiteral("zahl_dialog"), frage.titel);
    auto* inhalt = new QWidget(dialog);
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(6);
    auto* zeile = new QHBoxLayout;
    zeile->setSpacing(6);
    // Prefix and suffix are labels beside the field, so they never get into the text that is
    // parsed.
    if (!frage.praefix.isEmpty())
        zeile->addWidget(new QLabel(frage.praefix, inhalt));
    auto* eingabe = new QLineEdit(frage.vorgabe, inhalt);
    eingabe->setObjectName(QStringLiteral("zahl_eingabe"));
    eingabe->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    eingabe->setProperty("rolle", QStringLiteral("feld"));
    eingabe->selectAll();
    zeile->addWidget(eingabe, 1);
    if (!frage.suffix.isEmpty())
        zeile->addWidget(new QLabel(frage.suffix, inhalt));
    spalte->addLayout(zeile);
    if (!frage.erklaerung.isEmpty()) {
        auto* erklaerung = new QLabel(frage.erklaerung, inhalt);
        erklaerung->setWordWrap(true);
        erklaerung->setProperty("rolle", QStringLiteral("leise"));
        spalte->addWidget(erklaerung);
    }
    QPushButton* ok = rahmen(dialog, frage.titel, inhalt, QStringLiteral("zahl"));
    ok->setDefault(true);
    QObject::connect(eingabe, &QLineEdit::returnPressed, dialog, &QDialog::accept);

    // Shared because the slot needs the promise long after this function has returned; it lives
    // until the connection goes with the dialog.
    auto versprechen = std::make_shared<QPromise<std::optional<double>>>();
    versprechen->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, eingabe](int ergebnis) {
        // Cancelling and confirming an unreadable number both answer none, so the caller cannot
        // tell them apart.
        versprechen->addResult(ergebnis == QDialog::Accepted ? zahlAusText(eingabe->text()) : std::nullopt);
        versprechen->finish();
    });
    dialog->open();
    eingabe->setFocus();
    return versprechen->future();
}

namespace {

// Return and Enter confirm the dialog instead of starting a new line.
class EnterBestaetigt final : public QObject {
public:
    // The dialog is the parent, so the filter goes with it and _dialog cannot outlive its target.
    explicit EnterBestaetigt(QDialog* dialog) : QObject(dialog), _dialog(dialog) {}
    bool eventFilter(QObject*, QEvent* ereignis) override {
        if (ereignis->type() != QEvent::KeyPress)
            return false;
        // Modifiers are not looked at, so Shift+Enter confirms too. Returning true below keeps the
        // key from the text field, which would otherwise insert a line break.
        const int taste = static_cast<QKeyEvent*>(ereignis)->key();
        if (taste != Qt::Key_Return && taste != Qt::Key_Enter)
            return false;
        _dialog->accept();
        return true;
    }

private:
    QDialog* _dialog;
};

QFuture<std::optional<QString>> textDialog(QWidget* kontext, const QString& titel, const QString& vorgabe,
                                           bool zeile) {
    QDialog* dialog = dialogAnlegen(kontext, QStringLiteral("text_dialog"), titel);
    auto* eingabe = new QPlainTextEdit(vorgabe, dialog);
    eingabe->setObjectName(QStringLiteral("text_eingabe"));
    eingabe->setPlaceholderText(sprache::tr("Text"));
    eingabe->setTabChangesFocus(true);
    rechtschreibung::anschliessen(eingabe);
    // One line high, growing with the text up to six lines.
    const QFontMetrics fm(eingabe->font());
    // Everything in the height that is not text. With a frame of 1 and a margin of 4 this is 2 *
    // (1 + 4) + 2 = 12, so three lines of 16 pixels need 60.
    const int rahmenHoehe = 2 * (eingabe->frameWidth() + static_cast<int>(eingabe->document()->documentMargin())) + 2;
    auto anpassen = [eingabe, fm, rahmenHoehe] {
        const int zeilen = std::clamp(eingabe->document()->lineCount(), 1, 6);
        eingabe->setFixedHeight(zeilen * fm.lineSpacing() + rahmenHoehe);
    };
    // The text given to the constructor came before the connection below, so the first height has
    // to be set by hand.
    anpassen();
    QObject::connect(eingabe, &QPlainTextEdit::textChanged, eingabe, anpassen);
    eingabe->selectAll();
    rahmen(dialog, titel, eingabe, QStringLiteral("text"));

    auto versprechen = std::make_shared<QPromise<std::optional<QString>>>();
    versprechen->start();
    if (zeile)
        eingabe->installEventFilter(new EnterBestaetigt(dialog));
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, eingabe, zeile](int ergebnis) {
        // Each line break becomes one space: "a\n\nb" gives "a  b". Nothing is trimmed, and a
        // confirmed empty field answers with an empty text, which differs from the none of a
        // cancelled dialog.
        QString text = eingabe->toPlainText();
        if (zeile)
            text.replace(u'\r', u' ').replace(u'\n', u' ');
        versprechen->addResult(ergebnis == QDialog::Accepted ? std::optional<QString>(text)
                                                             : std::optional<QString>());
        versprechen->finish();
    });
    dialog->open();
    eingabe->setFocus();
    return versprechen->future();
}

}  // namespace

QFuture<std::optional<QString>> textErfragen(QWidget* kontext, const QString& titel, const QString& vorgabe) {
    return textDialog(kontext, titel, vorgabe, false);
}

QFuture<std::optional<QString>> zeileErfragen(QWidget* kontext, const QString& titel, const QString& vorgabe) {
    return textDialog(kontext, titel, vorgabe, true);
}

}  // namespace velmor::eingabe_dialoge
