#pragma once
// One node of an ASN.1 tree in the distinguished encoding (DER), shared by
// every structure of the signature code: CMS, timestamp tokens, PKCS#12 and
// certificates. The basic encoding's indefinite lengths (a constructed node
// ended by two zero octets), as streaming signers write them, are read too.
//
// A node read from bytes keeps those bytes: as long as neither it nor
// anything below it was changed, kodieren() returns exactly the bytes it was
// read from (non-minimal length forms included). Only a changed node and its
// ancestors are encoded anew. That is what lets the signing code add an
// unsigned attribute to a CMS structure while every signed part keeps its
// exact octets.
//
// Der is a handle: copies share the node, so a child taken from kinder()
// and changed with anhaengen()/geaendert() is changed inside its tree too.
// Children are read lazily on the first kinder(); a tree is therefore not
// to be read from two threads at once. A read node shares the input buffer
// (implicitly shared QByteArray), it never copies it.

#include "data/signatur/krypto.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmor {

// A child that a structure requires is missing (the DER itself was sound).
class DerElementFehlt : public std::out_of_range {
public:
    DerElementFehlt() : std::out_of_range("DER-Element fehlt") {}
};

class Der {
public:
    // Nesting deeper than any certificate, signature or PKCS#12 file goes.
    static constexpr int maxTiefe = 64;

    // A node from a tag and its content octets; a constructed tag reads its
    // children from the content on first use.
    Der(quint8 tag, const QByteArray& inhalt);
    // A constructed node from a tag and its children.
    Der(quint8 tag, QList<Der> kinder);

    // Reads one node at `start`; appends the offset just after it to `enden`
    // when given. Bytes after the node are not looked at, except that the
    // end of a node of indefinite length is found at once (its encoding then
    // reaches up to and including its end-of-contents octets). Format
    // errors: "DER zu kurz", "Mehrbyte-Tags werden nicht gelesen",
    // "Unbestimmte Länge bei einem einfachen Element", "DER-Länge zu groß",
    // "DER abgeschnitten" (also a missing end-of-contents), "DER zu tief
    // verschachtelt" (indefinite nodes below maxTiefe levels), and, while its
    // children are read, "DER hat zu viele Elemente" (more nodes than a
    // base plus a share of the input's length allows) and "DER zu tief
    // verschachtelt" (children below maxTiefe levels).
    static Der lesen(const QByteArray& bytes, qsizetype start = 0, QList<qsizetype>* enden = nullptr);
    // All nodes that follow each other from offset 0 to the end.
    static QList<Der> alleLesen(const QByteArray& bytes);

    quint8 tag() const;
    bool istKonstruiert() const { return tag() & 0x20; }
    // The children (read on first use); empty for a primitive node.
    QList<Der> kinder() const;
    qsizetype anzahl() const { return kinder().size(); }
    // Child i; DerElementFehlt when there is none.
    Der kind(qsizetype i) const;
    // The first child with this tag, if any.
    std::optional<Der> kindMitTag(quint8 tag) const;

    // The content octets: as read or built when nothing below changed, else
    // the concatenated encodings of the children.
    QByteArray inhalt() const;
    // The complete tag-length-value octets.
    QByteArray kodieren() const;
    static QByteArray _laenge(qsizetype n);
    bool _istUnveraendert() const;
    // True when both handles refer to the same node.
    bool istDerselbe(const Der& anderer) const { return _k == anderer._k; }

    // UTCTime (tag 23) or GeneralizedTime as a UTC moment; fractions and zone
    // suffixes are ignored. None when the text does not match.
    std::optional<QDateTime> alsZeit() const;
    QString alsOid() const;
    // BMPString as UTF-16BE, UTF8String as UTF-8, anything else as Latin-1.
    QString alsText() const;
    GrosseZahl alsGanzzahl() const;
    // The INTEGER as a 64-bit number; a format error when it does not fit.
    qint64 alsZahl() const;
    // The octets of an OCTET STRING: its content, or for the segmented form
    // of the basic encoding the segments' octets one after the other.
    QByteArray alsOktette() const;

    // ---- builders ----
    static Der folge(QList<Der> kinder);
    static Der menge(QList<Der> kinder);
    // SET OF in DER order: the children sorted by their encodings and read
    // back as fresh nodes.
    static Der mengeSortiert(const QList<Der>& kinder);
    static Der kontext(int nummer, QList<Der> kinder);
    static Der oid(const QString& punktText);
    static Der ganzzahl(const GrosseZahl& wert);
    static Der zahl(qint64 wert);
    static Der wahr();
    static Der oktette(const QByteArray& bytes);
    static Der nichts();
    static Der utf8Text(const QString& text);
    static Der utcZeit(const QDateTime& zeit);
    static Der zeit(const QDateTime& zeit);
    static int _vergleich(QByteArrayView a, QByteArrayView b);

    // ---- changes ----
    // Reads the children if needed, then drops the stored content and
    // encoding so the node is encoded anew from its children. A primitive
    // node has nothing to be rebuilt from and stays as it is.
    void geaendert();
    // Appends a child (to a new list) and drops the stored bytes; only for
    // constructed nodes.
    void anhaengen(const Der& kind);

private:
    struct Knoten;
    explicit Der(std::shared_ptr<Knoten> k) : _k(std::move(k)) {}
    struct Lesebudget;
    static Der _lesenIn(const QByteArray& quelle, qsizetype start, qsizetype ende, qsizetype* nachher,
                        const std::shared_ptr<Lesebudget>& budget, int tiefe);
    static qsizetype _unbestimmtesEnde(const QByteArray& quelle, qsizetype start, qsizetype ende,
                                       const std::shared_ptr<Lesebudget>& budget, int tiefe);
    void _kodierenIn(QByteArray& aus) const;
    std::shared_ptr<Knoten> _k;
};

}  // namespace velmor
