/*
 * Shows the signatures of a document in a scrolling dialog, one row per finding with an icon, a
 * title and explaining lines. Each finding takes two separate paths: urteil reduces it to one of
 * four verdicts, which choose the icon and the row's property, while _signaturZeilen words the
 * details straight from the same finding. A change to what counts as valid therefore has to be
 * made in both. Texts that come from the file pass through umbrechbar before they reach a label,
 * because the list has no horizontal scrolling. Nothing is verified here; the findings arrive
 * complete and are only read.
 */
#include "widgets/signaturen_dialog.h"

#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "widgets/dialog_bau.h"
#include "widgets/symbole.h"

#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainterPath>
#include <QPen>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmor::werkzeug_dialoge {

namespace {

// The verdict behind a row's icon and its "urteil" property. vertraut is gueltig plus a trusted
// certificate; unpruefbar says that nothing is known, not that something is wrong.
enum class Urteil { unpruefbar, vertraut, gueltig, ungueltig };

// A signature holds for the file when it is valid, what followed its
// revision (if anything) left the content alone, and a certification
// allowed it.
Urteil urteil(const SignaturBefund& b) {
    // Comes first, so a finding marked as unchecked never gets a better or worse verdict, even if
    // a result is attached.
    if (!b.second || b.first.ungeprueft)
        return Urteil::unpruefbar;
    // What followed matters only when the signature does not cover the whole file. A valid
    // signature followed by filled form fields stays valid; one followed by changed content ends
    // as ungueltig, although its own value still holds.
    if (b.second->gueltig && (b.first.ganzeDatei || b.first.danach != NachSignatur::inhalt) &&
        !b.first.zertifizierungVerletzt())
        return b.second->vertraut ? Urteil::vertraut : Urteil::gueltig;
    return Urteil::ungueltig;
}

// The text with a place to break after every few characters of a run
// that has none: a reason or name of a kilobyte without spaces wraps in
// the panel's width instead of widening it. The places are zero-width.
QString umbrechbar(const QString& text) {
    // The longest run left without a place to break. In 85 letters without a space, a break goes
    // before the 41st and, as the count restarts at 1 there, before the 81st.
    constexpr int lauf = 40;
    QString r;
    // Room for the text and one break per full run, so that appending seldom has to allocate
    // again.
    r.reserve(text.size() + text.size() / lauf);
    int ohneBruch = 0;
    for (const QChar c : text) {
        if (c.isSpace() || c == u'-' || c == u'/') {
            // A line can already wrap at these characters, so the count starts over.
            ohneBruch = 0;
        } else if (++ohneBruch > lauf && !c.isLowSurrogate()) {
            // Not reached for a low surrogate: a break there would split a character stored as two
            // units. The count stays above the limit, so the break follows before the next
            // character that allows it.
            r.append(QChar(0x200B));
            ohneBruch = 1;
        }
        r.append(c);
    }
    return r;
}

// A PDF date in the interface language's short form with the full year,
// in local time; the text as stored when it is no date.
QString pdfZeitText(const QString& pdfDatum) {
    // Empty when the text cannot be read as a date; showing it raw keeps what the signer's
    // software wrote visible.
    const std::optional<QDateTime> zeit = signatur::zeitLesen(pdfDatum);
    if (!zeit || !zeit->isValid())
        return pdfDatum;
    return sprache::datumText(*zeit);
}

// Fixed names for the row's property, independent of the interface language. The switch has no
// default, so a compiler that warns about unhandled values points here when a verdict is added.
QString urteilName(Urteil u) {
    switch (u) {
    case Urteil::unpruefbar:
        return QStringLiteral("unpruefbar");
    case Urteil::vertraut:
        return QStringLiteral("vertraut");
    case Urteil::gueltig:
        return QStringLiteral("gueltig");
    case Urteil::ungueltig:
        break;
    }
    return QStringLiteral("ungueltig");
}

// Red question mark, a badge with a tick (green when trusted, orange when
// not), or a red shield with a cross.
QIcon urteilIcon(Urteil u) {
    // The drawing functions capture nothing and get the colour as an argument; their coordinates
    // are laid out for a field of 24 by 24.
    const QColor rot(0xc6, 0x28, 0x28), gruen(0x2e, 0x7d, 0x32), orange(0xef, 0x6c, 0x00);
    switch (u) {
    case Urteil::unpruefbar:
        return symbole::gitterIcon(
            [](QPainter& p, const QColor& farbe) {
                p.setPen(farbe);
                QFont f = p.font();
                f.setPixelSize(20);
                f.setBold(true);
                p.setFont(f);
                p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
            },
            rot);
    case Urteil::vertraut:
    case Urteil::gueltig:
        // Trusted and merely valid share one shape and differ by colour alone.
        return symbole::gitterIcon(
            [](QPainter& p, const QColor& farbe) {
                p.setPen(QPen(farbe, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(3, 3, 18, 18));
                QPainterPath haken;
                haken.moveTo(8, 12.5);
                haken.lineTo(11, 15.5);
                haken.lineTo(16.5, 9);
                p.drawPath(haken);
            },
            u == Urteil::vertraut ? gruen : orange);
    // Leaves the switch for the shield below, which is thus also what a value outside the
    // enumeration would get.
    case Urteil::ungueltig:
        break;
    }
    return symbole::gitterIcon(
        [](QPainter& p, const QColor& farbe) {
            p.setPen(QPen(farbe, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            QPainterPath schild;
            // The outline mirrors itself around x = 12: down the right side to the tip at 21.5,
            // then back up the left.
            schild.moveTo(12, 2.5);
            schild.lineTo(20, 5.5);
            schild.lineTo(20, 11);
            schild.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
            schild.cubicTo(7.5, 19.5, 4, 16, 4, 11);
            schild.lineTo(4, 5.5);
            schild.closeSubpath();
            p.drawPath(schild);
            p.drawLine(QPointF(9, 9), QPointF(15, 15));
            p.drawLine(QPointF(15, 9), QPointF(9, 15));
        },
        rot);
}

}  // namespace

QString _ortsZeit(const QDateTime& zeit) { return sprache::datumZeitSekunden(zeit.toLocalTime()); }

// Builds the lines in a fixed order: the state of the signature, trust in its certificate, the
// timestamp, the certification, what came after it, and last what the signer stated. The chain for
// the first line adds exactly one line, so the list is never empty.
QStringList _signaturZeilen(const SignaturBefund& befund) {
    const auto& [s, e] = befund;
    QStringList zeilen;
    const QString pades = e && e->pades ? QStringLiteral(" (PAdES)") : QString();
    if (s.ungeprueft)
        // Nothing was looked at: neither the value nor what followed.
        zeilen << sprache::tr("Nicht geprüft (zu viele Signaturen in der Datei)");
    else if (!e)
        zeilen << sprache::tr("Nicht prüfbar");
    else if (e->gueltig && e->dokumentZeitstempel)
        zeilen << (s.ganzeDatei ? sprache::tr("Dokument-Zeitstempel gültig")
                                : sprache::tr("Dokument-Zeitstempel gültig für die signierte Fassung"));
    else if (e->gueltig && s.ganzeDatei)
        zeilen << sprache::tr("Signatur gültig{0}", {pades});
    else if (e->gueltig)
        zeilen << sprache::tr("Signatur gültig für die signierte Fassung{0}", {pades});
    else
        zeilen << sprache::tr("UNGÜLTIG: {0}", {e->fehler});
    // Trust is mentioned only for a signature that holds. Whether it was examined at all is asked
    // before the answer counts, so that a device that could not examine it does not report the
    // certificate as untrusted.
    if (e && e->gueltig) {
        if (e->vertrauenGeprueft && e->vertraut)
            zeilen << sprache::tr("Zertifikat vertrauenswürdig ({0})", {e->aussteller});
        else if (e->vertrauenGeprueft)
            zeilen << sprache::tr("Zertifikat nicht vertrauenswürdig (z. B. selbst ausgestellt)");
        else
            zeilen << sprache::tr("Zertifikat von {0}, Vertrauen auf diesem Gerät nicht geprüft", {e->aussteller});
    }
    if (e && e->zeitstempel)
        zeilen << sprache::tr("Zeitstempel: {0}", {_ortsZeit(*e->zeitstempel)});
    // An unchecked signature gets no statement about certification or later changes, as nobody
    // looked at them.
    if (s.zertifizierung && !s.ungeprueft) {
        switch (*s.zertifizierung) {
        case 2:
            zeilen << sprache::tr("Zertifiziert: danach nur Formulare ausfüllen und signieren erlaubt");
            break;
        case 3:
            zeilen << sprache::tr("Zertifiziert: danach nur Formulare ausfüllen, kommentieren und signieren erlaubt");
            break;
        // Any level other than 2 and 3 is worded as the strictest one.
        default:
            zeilen << sprache::tr("Zertifiziert: danach keine Änderungen erlaubt");
            break;
        }
    }
    if (s.zertifizierungVerletzt() && !s.ungeprueft)
        zeilen << sprache::tr("Die Änderungen nach der Zertifizierung sind nicht erlaubt");
    // Without this condition a signature over the whole file would also get a line about changes
    // after it.
    if (!s.ganzeDatei && !s.ungeprueft) {
        switch (s.danach) {
        case NachSignatur::nurValidierung:
            zeilen << sprache::tr("Danach nur Validierungsdaten oder Dokument-Zeitstempel hinzugefügt");
            break;
        case NachSignatur::nurMetadaten:
            zeilen << sprache::tr("Danach nur Dokumenteigenschaften oder Metadaten geändert");
            break;
        // Visible and invisible further signatures are told apart in the finding, but read the
        // same to the user.
        case NachSignatur::nurSignaturen:
        case NachSignatur::sichtbareSignaturen:
            zeilen << sprache::tr("Danach nur weitere Signaturen hinzugefügt");
            break;
        case NachSignatur::nurFormular:
            zeilen << sprache::tr("Danach nur Formularfelder ausgefüllt");
            break;
        case NachSignatur::nurAnmerkungen:
            zeilen << sprache::tr("Danach Anmerkungen oder Formularfelder hinzugefügt, geändert oder entfernt");
            break;
        case NachSignatur::inhalt:
            zeilen << sprache::tr("Nach dem Signieren wurde der Inhalt des Dokuments geändert");
            break;
        case NachSignatur::nichts:
            zeilen << sprache::tr("Nach dem Signieren wurde das Dokument geändert");
            break;
        }
    }
    // Reason, place and time are the signer's own statements; they are shown whatever the verdict,
    // an unchecked signature included.
    if (!s.grund.isEmpty())
        zeilen << sprache::tr("Grund: {0}", {s.grund});
    if (!s.ort.isEmpty())
        zeilen << sprache::tr("Ort: {0}", {s.ort});
    if (!s.zeit.isEmpty())
        zeilen << sprache::tr("Zeit: {0}", {pdfZeitText(s.zeit)});
    return zeilen;
}

QFuture<void> signaturenZeigen(QWidget* kontext, const QList<SignaturBefund>& befunde) {
    QDialog* dialog =
        dialog_bau::neuerDialog(kontext, QStringLiteral("signaturen_dialog"), sprache::tr("Signaturen"), QString(), 480);
    // The cast is unchecked: it relies on neuerDialog giving the dialog a vertical box layout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    if (befunde.isEmpty()) {
        auto* leer = new QLabel(sprache::tr("Das Dokument enthält keine digitalen Signaturen."), dialog);
        leer->setObjectName(QStringLiteral("signaturen_leer"));
        leer->setWordWrap(true);
        layout->addWidget(leer);
    } else {
        auto* flaeche = new QScrollArea(dialog);
        flaeche->setWidgetResizable(true);
        flaeche->setFrameShape(QFrame::NoFrame);
        // Every line wraps in the panel's width: it scrolls down only.
        flaeche->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inhalt = new QWidget(flaeche);
        auto* liste = new QVBoxLayout(inhalt);
        liste->setSpacing(12);
        for (qsizetype i = 0; i < befunde.size(); ++i) {
            const SignaturBefund& b = befunde[i];
            const Urteil u = urteil(b);
            auto* zeile = new QWidget(inhalt);
            // Rows are named by their position in the list, signatur_0 first.
            zeile->setObjectName(QStringLiteral("signatur_%1").arg(i));
            zeile->setProperty("urteil", urteilName(u));
            auto* h = new QHBoxLayout(zeile);
            h->setContentsMargins(0, 0, 0, 0);
            auto* bild = new QLabel(zeile);
            bild->setPixmap(urteilIcon(u).pixmap(28, 28));
            h->addWidget(bild, 0, Qt::AlignTop);
            auto* text = new QVBoxLayout;
            // The name from the check goes first; the one found in the file stands in when there
            // is no result or its name is empty.
            const QString titelText = b.second && !b.second->name.isEmpty() ? b.second->name : b.first.name;
            auto* titel = new QLabel(umbrechbar(titelText), zeile);
            titel->setObjectName(QStringLiteral("signatur_titel"));
            // A label otherwise guesses whether its text is markup, and this text comes from the
            // file.
            titel->setTextFormat(Qt::PlainText);
            titel->setWordWrap(true);
            QFont f = titel->font();
            f.setBold(true);
            titel->setFont(f);
            text->addWidget(titel);
            // The line feeds count as spaces in umbrechbar, so each line starts its run anew.
            auto* zeilen = new QLabel(umbrechbar(_signaturZeilen(b).join(u'\n')), zeile);
            zeilen->setObjectName(QStringLiteral("signatur_zeilen"));
            zeilen->setTextFormat(Qt::PlainText);
            zeilen->setWordWrap(true);
            zeilen->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->addWidget(zeilen);
            h->addLayout(text, 1);
            liste->addWidget(zeile);
        }
        // Takes up the spare height, so that few rows stay together at the top.
        liste->addStretch(1);
        flaeche->setWidget(inhalt);
        // Grows by 90 pixels per entry up to 360: two entries ask for 180, four or more for 360
        // and then scroll.
        flaeche->setMinimumHeight(std::min<int>(360, 90 * int(befunde.size())));
        layout->addWidget(flaeche, 1);
    }
    auto* ok = new QPushButton(sprache::tr("OK"), dialog);
    ok->setObjectName(QStringLiteral("signaturen_ok"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // There is no answer to pass on, so the result is dropped and only the completion remains.
    return dialog_bau::oeffnen<bool>(dialog, [] { return true; }).then([](std::optional<bool>) {});
}

}  // namespace velmor::werkzeug_dialoge
