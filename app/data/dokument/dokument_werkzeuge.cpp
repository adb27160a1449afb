#include "data/dokument/dokument_werkzeuge.h"
#include "data/dokument/uebergang_lesen.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "kern/fehler.h"

#include <QRegularExpression>

namespace velmor::dokument_werkzeuge {

QByteArray seitenuebergangSchreiben(const QByteArray& pdf, const Seitenuebergang& uebergang,
                                   std::optional<qsizetype> seitenzahl) {
    const PdfRoh roh(pdf);
    const QByteArray dauer = QByteArray::number(uebergang.dauer, 'f', 1);
    // The style as a name token, so that no style text can break out of the
    // dictionary; for the style names of PDF it is "/" and the name itself.
    const QByteArray stil = pdf_nachtrag::pdfName(uebergang.stil);
    QMap<qint64, QByteArray> neu;
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    // A tree this reader follows otherwise than the engine: the pages
    // cannot be told apart by their position.
    if (seitenzahl && seiten.size() != *seitenzahl)
        throw FormatFehler(QStringLiteral("Seitenbaum nicht lesbar"));
    for (const qint64 nummer : seiten) {
        const std::optional<QByteArray> text = roh.objekt(nummer);
        if (!text || !text->startsWith("<<"))
            continue;
        // The old transition goes whatever its form: written inline, with
        // nested dictionaries, or as a reference to an object of its own.
        std::optional<QByteArray> ohne =
            pdf_nachtrag::ohneSchluessel(text->left(pdf_nachtrag::dictEnde(*text, 0)), "/Trans");
        if (!ohne)
            continue;
        QByteArray ergebnis = *ohne;
        if (uebergang.stil != QLatin1String("R")) {
            ergebnis.chop(2);
            ergebnis += " /Trans << /Type /Trans /S " + stil + " /D " + dauer + " >> >>";
        }
        neu.insert(nummer, ergebnis);
    }
    if (neu.isEmpty())
        return pdf;
    return roh.nachtragen(neu);
}

std::optional<Seitenuebergang> seitenuebergangLesen(const QByteArray& pdf) {
    try {
        const PdfRoh roh(pdf);
        for (const qint64 nummer : pdf_nachtrag::seitenObjekte(roh)) {
            const std::optional<QByteArray> text = roh.objekt(nummer);
            if (!text || !text->startsWith("<<"))
                continue;
            const QString seite = QString::fromLatin1(text->left(pdf_nachtrag::dictEnde(*text, 0)));
            static const QRegularExpression trans(QStringLiteral("/Trans\\s*<<([^<>]*)>>"));
            static const QRegularExpression stilMuster(QStringLiteral("/S\\s*/(\\w+)"));
            static const QRegularExpression dauerMuster(QStringLiteral("/D\\s+([\\d.]+)"));
            const QRegularExpressionMatch t = trans.match(seite);
            if (!t.hasMatch())
                return std::nullopt;
            const QString inhalt = t.captured(1);
            const QRegularExpressionMatch s = stilMuster.match(inhalt);
            const QString stil = s.hasMatch() ? s.captured(1) : QStringLiteral("R");
            const QRegularExpressionMatch d = dauerMuster.match(inhalt);
            bool gelesen = false;
            const double dauer = d.hasMatch() ? d.captured(1).toDouble(&gelesen) : 1;
            if (stil == u"R")
                return std::nullopt;
            return Seitenuebergang{stil, d.hasMatch() && !gelesen ? 1 : dauer};
        }
        return std::nullopt;
    } catch (const FormatFehler&) {
        return std::nullopt;
    } catch (const ZustandsFehler&) {
        return std::nullopt;
    }
}

PdfNachtrag papierUnterlegen(const QByteArray& pdf, const QMap<int, quint32>& farben,
                             std::optional<qsizetype> seitenzahl) {
    if (farben.isEmpty())
        return {};
    const PdfRoh roh(pdf);
    PdfAenderungen aenderungen(roh);
    QHash<quint32, qint64> unterlagen;  // colour to its stream
    const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(roh);
    // A tree this reader follows otherwise than the engine: the pages
    // cannot be told apart by their position.
    if (seitenzahl && seiten.size() != *seitenzahl)
        throw FormatFehler(QStringLiteral("Seitenbaum nicht lesbar"));
    for (qsizetype i = 0; i < seiten.size(); ++i) {
        const auto farbe = farben.constFind(int(i));
        if (farbe == farben.constEnd())
            continue;
        const std::optional<QByteArray> dict = roh.dict(seiten[i]);
        if (!dict)
            continue;
        // The page's own /Contents entry, never one of an annotation
        // written inline in it.
        const std::optional<QList<pdf_nachtrag::DictEintrag>> eintraege = pdf_nachtrag::dictEintraege(*dict);
        if (!eintraege)
            continue;
        const auto inhalt = std::find_if(eintraege->cbegin(), eintraege->cend(),
                                         [](const pdf_nachtrag::DictEintrag& e) { return e.schluessel == "/Contents"; });
        const QByteArray alt =
            inhalt == eintraege->cend() ? QByteArray() : dict->sliced(inhalt->wertStart, inhalt->ende - inhalt->wertStart);
        // Content given other than as an array or a reference is nothing
        // the paper can go under.
        if (inhalt != eintraege->cend() && !alt.startsWith('[') && !alt.endsWith('R'))
            continue;
        if (!unterlagen.contains(*farbe)) {
            const auto anteil = [&](int verschiebung) {
                return QByteArray::number(((*farbe >> verschiebung) & 0xFF) / 255.0, 'f', 3);
            };
            const QByteArray strom =
                "q " + anteil(16) + ' ' + anteil(8) + ' ' + anteil(0) + " rg -50000 -50000 100000 100000 re f Q\n";
            unterlagen.insert(*farbe, aenderungen.neu("<< /Length " + QByteArray::number(strom.size()) +
                                                      " >>\nstream\n" + strom + "endstream"));
        }
        const QByteArray unterlage = QByteArray::number(unterlagen.value(*farbe)) + " 0 R";
        QByteArray neu = *dict;
        if (inhalt == eintraege->cend())
            neu = pdf_nachtrag::mitEintraegen(neu, "/Contents " + unterlage);
        else if (alt.startsWith('['))
            neu.insert(inhalt->wertStart + 1, " " + unterlage + " ");
        else
            neu.replace(inhalt->start, inhalt->ende - inhalt->start, "/Contents [" + unterlage + " " + alt + "]");
        aenderungen.setzen(seiten[i], neu);
    }
    return aenderungen.nachtrag();
}

}  // namespace velmor::dokument_werkzeuge
