#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "shell/project/SimploXMLUtils.h"

class TElementDocXML;
// Child elements in document order. An element's own list owns its children;
// lists handed out (ElementsByName) only point at them.
using TBlockDocXML = QList<TElementDocXML*>;

// One element of a document: a name, a text and child elements; no attributes.
class TElementDocXML {
public:
    TElementDocXML() = default;
    explicit TElementDocXML(const QString& name) : m_name(name) {}
    ~TElementDocXML();
    TElementDocXML(const TElementDocXML&) = delete;
    TElementDocXML& operator=(const TElementDocXML&) = delete;

    const QString& Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }
    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    const TBlockDocXML& Elements() const { return m_elements; }

    // Appends a new child with an empty text and returns it.
    TElementDocXML* AddElement(const QString& elementName);
    // The direct children named exactly elementName (case-sensitive).
    TBlockDocXML ElementsByName(const QString& elementName) const;
    // Frees all descendants; the element's own name and text stay.
    void Clear();

private:
    QString m_text;
    QString m_name;
    TBlockDocXML m_elements;
};

// A minimal XML document: one root element, written with no line breaks and
// only "<" and ">" escaped, read back by a small tokenizer of its own.
// Deep trees are handled without recursion, so hostile input cannot exhaust
// the stack.
class TSimploXML : public QObject {
    Q_OBJECT
public:
    explicit TSimploXML(QObject* owner = nullptr);
    ~TSimploXML() override;

    void Clear();
    // Clears the document and adds one top-level element of that name.
    TElementDocXML* CreateRoot(const QString& rootName);
    // The first top-level element, or nullptr when the document is empty.
    TElementDocXML* Root() const;
    // The holder of the top-level elements (its name is empty).
    TElementDocXML& Doc() { return m_doc; }

    // The declaration followed by the root element; empty without a root.
    QString AsString() const;
    // Parses the text into the document. False (document empty, OnXMLError
    // emitted) for an empty text or one the tokenizer refuses; a malformed
    // structure gives a partial tree and true.
    bool LoadFromString(const QString& xmlText);

signals:
    void OnXMLError(TSimploXML* sender);

private:
    TElementDocXML m_doc;
};

// Builds the tree of one top-level element from the tokens into doc (which
// should be empty): the first tag names the root, a tag "/" + the open
// element's name closes it, any other tag opens a child, a text replaces the
// open element's text. Tokens after the root is closed are ignored; missing
// closing tags leave the elements built so far.
void BuildElements(const TTagList& tags, TElementDocXML& doc);
