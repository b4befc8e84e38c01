/*
 * Checks a small XML reader and writer whose rules are looser than the standard. Trees are built
 * or parsed, written as one string and parsed again, and the Describe helper flattens a tree into
 * text so that its structure can be compared in one step. Malformed input is mostly accepted and
 * gives a defined tree; the refused texts must empty the document and raise its error signal. The
 * last tests use very large inputs to check the token limit and deep nesting.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "shell/project/SimploXML.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");

// The root's text and its children as "name=text" pairs, for compact checks.
QString Describe(const TElementDocXML* e)
{
    if (!e)
        return "<none>";
    QString out = e->Name() + "=" + e->Text() + "{";
    for (const TElementDocXML* c : e->Elements())
        out += Describe(c) + ";";
    return out + "}";
}

}  // namespace

TEST(SimploXML, WritesWithoutLayoutEscapingOnlyAngleBrackets)
{
    TSimploXML xml;
    // Without a root the text is empty, and not even the declaration is written.
    EXPECT_EQ(xml.AsString(), "");
    TElementDocXML* root = xml.CreateRoot("R");
    root->AddElement("A")->SetText("a<b & c>d");
    root->AddElement("B<x>");
    root->AddElement("A")->SetText("2");
    EXPECT_EQ(xml.AsString(), kDecl + "<R><A>a&lt;b & c&gt;d</A><B&lt;x&gt;></B&lt;x&gt;><A>2</A></R>");

    TSimploXML back;
    ASSERT_TRUE(back.LoadFromString(xml.AsString()));
    EXPECT_EQ(Describe(back.Root()), "R={A=a<b & c>d{};B<x>={};A=2{};}");
    EXPECT_EQ(back.Root()->ElementsByName("A").size(), 2);
}

TEST(SimploXML, EveryTextRoundTrips)
{
    // Texts that look like the entities the reader decodes come back as typed.
    const QString texts[] = {"&lt;", "a&gt;b", "&&lt;&gt;&amp;", "<&lt;>", "&lt", "x&lt;y<![CDATA[z]]>",
                             "&LT;", " &lt; "};
    // If angle brackets alone were escaped, the texts "<" and "&lt;" would both be written as
    // "&lt;" and could not be told apart on reading.
    for (const QString& text : texts) {
        TSimploXML xml;
        xml.CreateRoot("R")->AddElement("A")->SetText(text);
        TSimploXML back;
        ASSERT_TRUE(back.LoadFromString(xml.AsString())) << text.toStdString();
        EXPECT_EQ(back.Root()->Elements().first()->Text(), text) << xml.AsString().toStdString();
    }
    // Files written before still read as they did: "&lt;" stands for '<'.
    TSimploXML old;
    ASSERT_TRUE(old.LoadFromString(kDecl + "<R><A>a&lt;b&amp;</A></R>"));
    EXPECT_EQ(old.Root()->Elements().first()->Text(), "a<b&amp;");
}

TEST(SimploXML, ParsesTextsAndStructureAsStored)
{
    // Tags are matched by their exact text. In "<R><A/>x</R>" the tag opens an element "A/", x
    // becomes its text, and "</R>" does not close it, so it opens a child named "/R".
    const struct {
        const char* what;
        QString xml;
        QString tree;
    } cases[] = {
        {"blank-only text is dropped, blanks around text are kept",
         "<R><A> \t\r\n</A><B> x </B></R>", "R={A={};B= x {};}"},
        {"CDATA is literal and joins the text around it",
         "<R><A>x&gt;<![CDATA[a&lt;b <c>]]>y</A><B><![cdata[<B>]]></B></R>", "R={A=x>a&lt;b <c>y{};B=<B>{};}"},
        {"text after the root and a second top-level element are ignored",
         "<R><A>1</A></R>tail<S><T>2</T></S>", "R={A=1{};}"},
        {"a later text replaces an earlier one", "<R>one<A></A>two</R>", "R=two{A={};}"},
        {"an empty-element tag opens an element named with its slash", "<R><A/>x</R>", "R={A/=x{/R={};};}"},
        {"missing closing tags keep what was built, trailing text is dropped", "<R><A>1<B>2",
         "R={A=1{B={};};}"},
        {"closing tags compare names exactly", "<R><A>1</a></A></R>", "R={A=1{/a={/A={/R={};};};};}"},
        {"other entities stay as written", "<R>&amp;&quot;&#60;</R>", "R=&amp;&quot;&#60;{}"},
        {"text before the first tag and the declaration are skipped",
         "junk<?xml version=\"1.0\"?>\r\n<R>1</R>", "R=1{}"},
        {"> in a text, < in a tag, an unterminated tag", "<R>a>b<C<D>x</C<D></R><Z", "R=a>b{C<D=x{};}"},
        {"no tag at all", "just text", "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSimploXML xml;
        EXPECT_TRUE(xml.LoadFromString(c.xml));
        EXPECT_EQ(Describe(xml.Root()), c.tree);
    }
}

TEST(SimploXML, RefusedTextsClearTheDocumentAndReportTheError)
{
    // One token fewer than the limit's first excess: "<R>", 199,999 pairs, "</R>".
    auto manyTokens = [](int pairs) {
        QString s = "<R>";
        // Each pair is 7 characters, and the root's two tags add 3 + 4 = 7, which fits into the
        // extra 8.
        s.reserve(7 * pairs + 8);
        for (int i = 0; i < pairs; ++i)
            s += "<a></a>";
        return s + "</R>";
    };
    TSimploXML xml;
    QSignalSpy spy(&xml, &TSimploXML::OnXMLError);
    // 199,999 pairs and the root make 400,000 tags, which still load. With 200,000 pairs there are
    // 400,002, and the text is refused.
    ASSERT_TRUE(xml.LoadFromString(manyTokens(199999)));
    EXPECT_EQ(xml.Root()->Elements().size(), 199999);
    EXPECT_EQ(spy.count(), 0);

    for (const QString& bad : {QString(), QString("<R><![CDATA[never ends</R>"), manyTokens(200000)}) {
        // A root is put in before each bad text, so the null root afterwards proves that the
        // refusal cleared the document.
        xml.CreateRoot("Old");
        EXPECT_FALSE(xml.LoadFromString(bad));
        EXPECT_EQ(xml.Root(), nullptr);
    }
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).value<TSimploXML*>(), &xml);
}

TEST(SimploXML, DeepNestingNeitherOverflowsNorLeaks)
{
    // 200,000 open tags without a close: built, written and freed without recursion.
    const int depth = 200000;
    QString s;
    s.reserve(depth * 3);
    for (int i = 0; i < depth; ++i)
        s += "<e>";
    TSimploXML xml;
    ASSERT_TRUE(xml.LoadFromString(s));
    const QString text = xml.AsString();
    // Writing adds the missing "</e>" to each "<e>", so a level takes 3 + 4 = 7 characters.
    EXPECT_EQ(text.size(), kDecl.size() + depth * 7);
    TSimploXML back;
    ASSERT_TRUE(back.LoadFromString(text));
    EXPECT_EQ(back.AsString(), text);
}
