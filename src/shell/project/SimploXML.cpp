/*
 * Keeps an XML document as a tree of owned elements and converts it to and from text. AsString
 * walks the tree with an explicit stack and emits tags and escaped text. LoadFromString clears the
 * tree, has SplitXMLTags cut the text into tokens and lets BuildElements assemble them under
 * m_doc. Clearing an ancestor or destroying the document frees the elements, so pointers into the
 * tree last only until then.
 */
#include "shell/project/SimploXML.h"

#include <vector>

TElementDocXML::~TElementDocXML() { Clear(); }

TElementDocXML* TElementDocXML::AddElement(const QString& elementName)
{
    auto* e = new TElementDocXML(elementName);
    m_elements.append(e);
    return e;
}

TBlockDocXML TElementDocXML::ElementsByName(const QString& elementName) const
{
    TBlockDocXML found;
    for (TElementDocXML* e : m_elements)
        if (e->m_name == elementName)
            found.append(e);
    return found;
}

void TElementDocXML::Clear()
{
    // Children are detached before each delete, so destruction never nests.
    std::vector<TElementDocXML*> pending(m_elements.cbegin(), m_elements.cend());
    m_elements.clear();
    while (!pending.empty()) {
        TElementDocXML* e = pending.back();
        pending.pop_back();
        // For a chain a, b, c cleared at a, pending holds b, then c. Each child list is emptied
        // before the delete, so the destructor's own Clear finds nothing to free.
        pending.insert(pending.end(), e->m_elements.cbegin(), e->m_elements.cend());
        e->m_elements.clear();
        delete e;
    }
}

namespace {

QString Escape(const QString& s)
{
    if (!s.contains(QLatin1Char('<')) && !s.contains(QLatin1Char('>')))
        return s;
    QString out = s;
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

// An element's text. The reader decodes only "&lt;" and "&gt;" and takes a
// CDATA section literally, so a text that itself holds "&lt;" or "&gt;" has
// the '&' of that sequence written as a CDATA section: it then reads back as
// typed, and files written before read exactly as they did.
QString EscapeText(const QString& s)
{
    if (!s.contains(QLatin1Char('&')))
        return Escape(s);
    QString out;
    out.reserve(s.size() + 16);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('<')) {
            out += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QLatin1String("&gt;");
        } else if (c == QLatin1Char('&')
                   && (QStringView(s).mid(i, 4) == QLatin1String("&lt;")
                       || QStringView(s).mid(i, 4) == QLatin1String("&gt;"))) {
            // Typed text a&lt;b is written as a<![CDATA[&]]>lt;b, and the tokenizer joins the
            // pieces back into a&lt;b. A lone '&', as in R&D, is written as it is.
            out += QLatin1String("<![CDATA[&]]>");
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

TSimploXML::TSimploXML(QObject* owner) : QObject(owner) {}

TSimploXML::~TSimploXML() = default;

void TSimploXML::Clear() { m_doc.Clear(); }

TElementDocXML* TSimploXML::CreateRoot(const QString& rootName)
{
    Clear();
    return m_doc.AddElement(rootName);
}

TElementDocXML* TSimploXML::Root() const
{
    return m_doc.Elements().isEmpty() ? nullptr : m_doc.Elements().first();
}

QString TSimploXML::AsString() const
{
    const TElementDocXML* root = Root();
    if (!root)
        return {};
    // TProjectFile::OpenFile requires the text to begin with "<?xml", and AddTag drops the
    // declaration when the text is split.
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    struct Frame {
        const TElementDocXML* element;
        qsizetype next;
    };
    std::vector<Frame> stack;
    auto open = [&](const TElementDocXML* e) {
        out += QLatin1Char('<');
        out += Escape(e->Name());
        out += QLatin1Char('>');
        // The text goes out before the children, so an element a with text x and an empty child b
        // gives <a>x<b></b></a>.
        out += EscapeText(e->Text());
        stack.push_back(Frame{e, 0});
    };
    open(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.element->Elements().size()) {
            open(top.element->Elements()[top.next++]);  // may move `top`
        } else {
            out += QLatin1String("</");
            out += Escape(top.element->Name());
            out += QLatin1Char('>');
            stack.pop_back();
        }
    }
    return out;
}

bool TSimploXML::LoadFromString(const QString& xmlText)
{
    Clear();
    TTagList tags;
    if (xmlText.isEmpty() || !SplitXMLTags(xmlText, tags)) {
        Clear();
        emit OnXMLError(this);
        return false;
    }
    BuildElements(tags, m_doc);
    return true;
}

void BuildElements(const TTagList& tags, TElementDocXML& doc)
{
    std::size_t i = 0;
    while (i < tags.size() && !tags[i].IsTag)
        ++i;
    if (i == tags.size())
        return;
    std::vector<TElementDocXML*> open{doc.AddElement(tags[i].Text)};
    for (++i; i < tags.size() && !open.empty(); ++i) {
        const TTagRecord& t = tags[i];
        TElementDocXML* current = open.back();
        if (!t.IsTag) {
            // A later text replaces an earlier one, so in <a>x<b></b>y</a> the element a ends up
            // with y.
            current->SetText(t.Text);
            continue;
        }
        const QString& name = current->Name();
        // Only the innermost open element can be closed: with b open, the tag "/b" closes it,
        // while "/a" or "b/" becomes a child of b.
        const bool closes = t.Text.size() == name.size() + 1 && t.Text.startsWith(QLatin1Char('/'))
                            && QStringView(t.Text).mid(1) == name;
        if (closes)
            open.pop_back();
        else
            open.push_back(current->AddElement(t.Text));
    }
}
