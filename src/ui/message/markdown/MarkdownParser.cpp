/*
 * Turns Markdown text into a MarkdownDocument. cmark-gfm, with the table, strikethrough, tasklist
 * and autolink extensions, builds a tree under one process-wide lock. TreeWalker flattens the
 * tree's enter and exit events into blocks, each carrying the ids of its quote and list containers
 * and runs of styled inline text, and every block then gets a fingerprint hash. parse also records
 * where the text can be parsed on from: the start of the last top-level block, or of the one
 * before it when the last starts on an unfinished line, and nowhere when a line may define a link
 * reference. parseFrom parses only the text from that point and splices the result after the
 * blocks and containers it keeps.
 */
#include "ui/message/markdown/MarkdownParser.h"

#include <QHashFunctions>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Tables keep at most this many columns; cells past the kept columns get no target, so their text
// is dropped.
constexpr int maxTableColumns = 64;

using Doc = MarkdownDocument;

// Kept per open list: next is the number of the next item, and widest is the number of its last
// item.
struct ListInfo {
    bool ordered = false;
    bool tight = false;
    int next = 1;
    int widest = 1;
};

QString literal(cmark_node *node)
{
    const char *text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

bool isType(cmark_node *node, const char *name)
{
    const char *type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

// cmark-gfm gives alignments as the characters l, c and r; anything else, including none, becomes
// None.
Doc::Alignment alignment(uint8_t a)
{
    switch (a) {
    case 'l': return Doc::Alignment::Left;
    case 'c': return Doc::Alignment::Center;
    case 'r': return Doc::Alignment::Right;
    default: return Doc::Alignment::None;
    }
}

// Walks one tree. m_path holds the drawn containers open at the current node, and m_pushed records
// for each entered container whether it was drawn. m_target is the inline list that text goes to,
// null where text is dropped. The emphasis, strong and strike counters count nesting, so styles
// last until the outermost element exits.
class TreeWalker {
public:
    // Where the last top-level block began: its first line (1-based) and the blocks and containers before it.
    struct LastTopLevel {
        int line = 0;
        int block = 0;
        int container = 0;
    };

    Doc walk(cmark_node *root)
    {
        m_root = root;
        cmark_iter *iter = cmark_iter_new(root);
        // cmark's iterator gives leaf nodes only an enter event, so text, code, HTML and breaks
        // are handled entirely in enter().
        for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            cmark_node *node = cmark_iter_get_node(iter);
            if (event == CMARK_EVENT_ENTER)
                enter(node);
            else
                exit(node);
        }
        cmark_iter_free(iter);
        return std::move(m_doc);
    }

    const LastTopLevel &lastTopLevel() const { return m_lastTopLevel; }
    const LastTopLevel &topLevelBeforeLast() const { return m_topLevelBeforeLast; }

private:
    void enter(cmark_node *node)
    {
        if (cmark_node_parent(node) == m_root) {
            // The previous top-level block is kept as well, so parse can step back one block.
            m_topLevelBeforeLast = m_lastTopLevel;
            // The blocks and containers counted so far are the ones to keep when parsing resumes
            // here.
            m_lastTopLevel = {cmark_node_get_start_line(node), int(m_doc.blocks.size()), int(m_doc.containers.size())};
        }
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE: pushContainer({Doc::Container::Kind::Quote}); break;
        case CMARK_NODE_LIST: enterList(node); break;
        case CMARK_NODE_ITEM: enterItem(node); break;
        case CMARK_NODE_PARAGRAPH: startTextBlock(Doc::Block::Kind::Paragraph); break;
        case CMARK_NODE_HEADING:
            startTextBlock(Doc::Block::Kind::Heading);
            m_doc.blocks.last().headingLevel = cmark_node_get_heading_level(node);
            break;
        case CMARK_NODE_CODE_BLOCK: enterCodeBlock(node); break;
        case CMARK_NODE_HTML_BLOCK:
            startTextBlock(Doc::Block::Kind::Paragraph);
            // An HTML block is shown as its literal text: the final newline is dropped and inner
            // newlines become line separators. The target is then cleared, so nothing else joins
            // this block.
            append(literal(node).chopped(literal(node).endsWith(u'\n') ? 1 : 0).replace(u'\n', QChar::LineSeparator));
            m_target = nullptr;
            break;
        case CMARK_NODE_THEMATIC_BREAK: startBlock(Doc::Block::Kind::ThematicBreak); break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE: append(literal(node)); break;
        case CMARK_NODE_SOFTBREAK: append(QStringLiteral(" ")); break;
        case CMARK_NODE_LINEBREAK: append(QString(QChar::LineSeparator)); break;
        case CMARK_NODE_CODE: appendStyled(literal(node), Doc::Code); break;
        case CMARK_NODE_EMPH: ++m_emphasis; break;
        case CMARK_NODE_STRONG: ++m_strong; break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE: {
            const char *url = cmark_node_get_url(node);
            // Links nest on a stack, and appendStyled takes the innermost address; a null address
            // becomes an empty string.
            m_links.push_back(url ? QString::fromUtf8(url) : QString());
            // An image shows its alt text as a link; with no alt text, its address.
            if (cmark_node_get_type(node) == CMARK_NODE_IMAGE && !cmark_node_first_child(node))
                append(m_links.back());
            break;
        }
        default: enterExtension(node); break;
        }
    }

    void exit(cmark_node *node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE: popContainer(); break;
        case CMARK_NODE_LIST: m_lists.pop_back(); break;
        case CMARK_NODE_ITEM: exitItem(); break;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING: m_target = nullptr; break;
        case CMARK_NODE_EMPH: --m_emphasis; break;
        case CMARK_NODE_STRONG: --m_strong; break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE: m_links.pop_back(); break;
        default:
            // Clearing the target at the end of a table or cell keeps text that comes later out of
            // the last cell.
            if (isType(node, "strikethrough"))
                --m_strike;
            else if (isType(node, "table") || isType(node, "table_cell"))
                m_target = nullptr;
            break;
        }
    }

    void enterExtension(cmark_node *node)
    {
        if (isType(node, "strikethrough")) {
            ++m_strike;
        } else if (isType(node, "table")) {
            Doc::Block &table = startBlock(Doc::Block::Kind::Table);
            // A 100-column table keeps 64 alignments.
            const int columns = std::min<int>(cmark_gfm_extensions_get_table_columns(node), maxTableColumns);
            const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(node);
            for (int i = 0; i < columns; ++i)
                table.alignments.append(alignments ? alignment(alignments[i]) : Doc::Alignment::None);
        } else if (isType(node, "table_row") || isType(node, "table_header")) {
            // A header row and each body row add a row to the table that was started last.
            m_doc.blocks.last().rows.append(QList<Doc::Inlines>());
        } else if (isType(node, "table_cell")) {
            auto &row = m_doc.blocks.last().rows.last();
            m_target = nullptr;
            // A cell past the kept columns gets no target; a short row simply keeps fewer cells.
            if (row.size() < m_doc.blocks.last().alignments.size()) {
                row.append(Doc::Inlines());
                m_target = &row.last();
            }
        }
    }

    void enterList(cmark_node *node)
    {
        ListInfo list;
        list.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        list.tight = cmark_node_get_list_tight(node);
        list.next = cmark_node_get_list_start(node);
        int items = 0;
        for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            ++items;
        // The widest number is start plus items minus one: start 9 with 3 items gives 11. An empty
        // list gives its start.
        list.widest = list.next + std::max(items, 1) - 1;
        m_lists.push_back(list);
    }

    void enterItem(cmark_node *node)
    {
        ListInfo &list = m_lists.back();
        Doc::Container item{Doc::Container::Kind::ListItem};
        item.tight = list.tight;
        item.marker = list.ordered ? Doc::ListMarker::Ordered : Doc::ListMarker::Bullet;
        item.number = list.next++;
        item.widestNumber = list.widest;
        // The tasklist extension reports its items with the type string "tasklist"; the check
        // state picks the box.
        if (isType(node, "tasklist"))
            item.marker = cmark_gfm_extensions_get_tasklist_item_checked(node) ? Doc::ListMarker::TaskDone
                                                                               : Doc::ListMarker::TaskOpen;
        // The item's marker waits for the next block to start. Nested items with no block between
        // them pile up, so "- - a" puts both markers on block a.
        if (pushContainer(item))
            m_pendingMarkers.append(m_path.last());
    }

    void exitItem()
    {
        const bool drawn = m_pushed.back();
        // The item's own marker is still waiting, meaning the item produced no block.
        if (drawn && !m_pendingMarkers.isEmpty() && m_pendingMarkers.last() == m_path.last())
            startBlock(Doc::Block::Kind::Paragraph); // an empty item still shows its marker
        // Only items that are drawn mark their last block.
        if (drawn && !m_doc.blocks.isEmpty())
            m_doc.blocks.last().lastInItem = true;
        popContainer();
    }

    void enterCodeBlock(cmark_node *node)
    {
        Doc::Block &block = startBlock(Doc::Block::Kind::CodeBlock);
        const char *info = cmark_node_get_fence_info(node);
        // Only the first word of the info string is kept: "cpp title" gives "cpp".
        block.language = info ? QString::fromUtf8(info).trimmed().section(u' ', 0, 0) : QString();
        block.code = literal(node);
        if (block.code.endsWith(u'\n'))
            block.code.chop(1);
    }

    bool pushContainer(const Doc::Container &container)
    {
        // Past maxDrawnDepth, containers are entered but not recorded, so the blocks inside take
        // the path of the deepest drawn one. m_pushed keeps every pop matched to its push.
        const bool drawn = m_path.size() < Doc::maxDrawnDepth;
        m_pushed.push_back(drawn);
        if (drawn) {
            m_doc.containers.append(container);
            m_path.append(int(m_doc.containers.size()) - 1);
        }
        return drawn;
    }

    void popContainer()
    {
        if (m_pushed.back())
            m_path.removeLast();
        m_pushed.pop_back();
    }

    Doc::Block &startBlock(Doc::Block::Kind kind)
    {
        Doc::Block block;
        block.kind = kind;
        block.path = m_path;
        // Waiting markers go to this block, which is then the first block in those items.
        block.markers = m_pendingMarkers;
        block.firstInItem = !m_pendingMarkers.isEmpty();
        m_pendingMarkers.clear();
        m_doc.blocks.append(std::move(block));
        // Blocks other than paragraphs and headings take no inline text.
        m_target = nullptr;
        return m_doc.blocks.last();
    }

    void startTextBlock(Doc::Block::Kind kind)
    {
        m_target = &startBlock(kind).inlines;
    }

    void append(const QString &text)
    {
        quint8 style = (m_strong ? Doc::Strong : 0) | (m_emphasis ? Doc::Emphasis : 0) | (m_strike ? Doc::Strikethrough : 0);
        appendStyled(text, style);
    }

    void appendStyled(const QString &text, quint8 style)
    {
        // With no target, text is dropped, as in extra table cells or after an HTML block.
        if (!m_target || text.isEmpty())
            return;
        // A code span also takes the surrounding strong, emphasis and strike; plain text already
        // has them from append().
        if (style & Doc::Code)
            style |= (m_strong ? Doc::Strong : 0) | (m_emphasis ? Doc::Emphasis : 0) | (m_strike ? Doc::Strikethrough : 0);
        QString url;
        if (!m_links.empty()) {
            style |= Doc::Link;
            url = m_links.back();
        }
        // A run with the same style and address as the previous one joins it, so "a", a soft break
        // and "b" become one run, "a b".
        if (!m_target->isEmpty() && m_target->last().style == style && m_target->last().url == url)
            m_target->last().text += text;
        else
            m_target->append({text, style, url});
    }

    Doc m_doc;
    cmark_node *m_root = nullptr;
    LastTopLevel m_lastTopLevel;
    LastTopLevel m_topLevelBeforeLast;
    QList<int> m_path;
    std::vector<bool> m_pushed;
    QList<int> m_pendingMarkers;
    std::vector<ListInfo> m_lists;
    std::vector<QString> m_links;
    Doc::Inlines *m_target = nullptr;
    int m_strong = 0;
    int m_emphasis = 0;
    int m_strike = 0;
};

size_t hashInlines(const Doc::Inlines &inlines, size_t seed)
{
    for (const Doc::Inline &run : inlines)
        seed = qHashMulti(seed, run.text, run.style, run.url);
    return seed;
}

// Hashes everything drawn from a block, including the ids and properties of its containers. A
// block that moves into another container, or whose list is renumbered, gets a new fingerprint.
size_t fingerprint(const Doc &doc, const Doc::Block &block)
{
    size_t h = qHashMulti(0, int(block.kind), block.headingLevel, block.firstInItem, block.lastInItem,
                          block.language, block.code, block.markers);
    h = hashInlines(block.inlines, h);
    for (int id : block.path) {
        const Doc::Container &c = doc.containers[id];
        h = qHashMulti(h, id, int(c.kind), int(c.marker), c.number, c.widestNumber, c.tight);
    }
    for (const auto &row : block.rows) {
        h = qHash(row.size(), h);
        for (const auto &cell : row)
            h = hashInlines(cell, h);
    }
    for (Doc::Alignment a : block.alignments)
        h = qHash(int(a), h);
    return h;
}

// A line that may begin a link reference definition ("[label]: target"), whose label may also run on to
// the next line: after the indent, quote markers and list markers, it starts with a bracket.
bool mayDefineLink(QStringView line)
{
    // Skips spaces, tabs, quote markers, bullets followed by a space, and ordered markers such as
    // "12. " or "3) ".
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        if (c == u' ' || c == u'\t' || c == u'>') {
            ++i;
        } else if ((c == u'-' || c == u'*' || c == u'+') && i + 1 < line.size() && line[i + 1] == u' ') {
            i += 2;
        } else if (c.isDigit()) {
            qsizetype j = i;
            while (j < line.size() && line[j].isDigit())
                ++j;
            // Digits that are not followed by a dot or parenthesis and a space start ordinary
            // text, not a definition.
            if (j + 1 < line.size() && (line[j] == u'.' || line[j] == u')') && line[j + 1] == u' ')
                i = j + 2;
            else
                return false;
        } else {
            break;
        }
    }
    if (i >= line.size() || line[i] != u'[')
        return false;
    // The label and its colon on this line, or a label that goes on to the next one.
    const qsizetype close = line.indexOf(u']', i);
    // "[a]: x" and an unclosed "[a" both count; "[a] b" does not.
    return close < 0 || line.indexOf(QStringLiteral("]:"), i) >= 0;
}

struct LineStart {
    qsizetype offset = -1; // where line `number` begins
    int lines = 0;         // lines of the text
    bool defines = false;  // a line may define a link reference
};

// Where the parser's line `number` (1-based) begins in text, lines ending at a line feed, a carriage
// return or both, and whether any line may define a link reference.
LineStart lineStart(const QString &text, int number)
{
    qsizetype offset = -1;
    bool defines = false;
    qsizetype start = 0;
    int line = 1;
    // The loop also runs when start equals the size, so a text ending in a line break has an empty
    // last line: "a\n" has 2 lines and "" has 1.
    for (; start <= text.size(); ++line) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        // When number is 0 or past the last line, offset stays -1.
        if (line == number)
            offset = start;
        // defines looks at every line of the text, not only those from number on.
        defines = defines || mayDefineLink(QStringView(text).mid(start, end - start));
        if (end >= text.size())
            break;
        // CR LF is one break, while a lone CR or LF is one each: in "a\r\nb", b starts at 3.
        start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
    return {offset, line, defines};
}

// Held from the creation of a cmark parser until it is freed; see the class comment.
std::mutex &cmarkTurn()
{
    // One mutex shared by every parse in the process.
    static std::mutex turn;
    return turn;
}

cmark_parser *newParser()
{
    static std::once_flag registered;
    // The core extensions are registered once per process, before the first parser is made.
    std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : {"table", "strikethrough", "tasklist", "autolink"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    return parser;
}

} // namespace

MarkdownDocument MarkdownParser::parse(const QString &text, const Started &started)
{
    // Converting to UTF-8 before taking the turn keeps the lock held only for cmark's own work.
    const QByteArray utf8 = text.toUtf8();
    cmark_node *root = nullptr;
    {
        // started() is called once the turn is held, so it reports when this parse's turn began
        // rather than when it started waiting.
        const std::lock_guard turn(cmarkTurn());
        if (started)
            started();
        cmark_parser *parser = newParser();
        cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
        root = cmark_parser_finish(parser);
        cmark_parser_free(parser);
    }
    // The finished tree is ours alone: reading and freeing it touches no shared state.
    TreeWalker walker;
    MarkdownDocument doc = walker.walk(root);
    cmark_node_free(root);
    // Fingerprints are computed after the walk, since they read the finished container list.
    for (MarkdownDocument::Block &block : doc.blocks)
        block.fingerprint = fingerprint(doc, block);
    // A block that begins on an unfinished last line may turn out to be part of the block before it once
    // the line is finished (a table row): the text is then read on from the block before.
    TreeWalker::LastTopLevel last = walker.lastTopLevel();
    // The last line is unfinished when the text ends in neither LF nor CR.
    const bool unfinished = !text.isEmpty() && text.back() != u'\n' && text.back() != u'\r';
    LineStart found = lineStart(text, last.line);
    // The last block starts on the final, unfinished line. With a single top-level block, the
    // block before is {0,0,0}, so no resume point is set.
    if (unfinished && last.line == found.lines) {
        last = walker.topLevelBeforeLast();
        found = lineStart(text, last.line);
    }
    doc.mayDefineLinks = found.defines;
    // Without a block, or when any line may define a link reference, resume is left as the
    // document's default.
    if (last.line > 0 && !found.defines)
        doc.resume = {found.offset, last.block, last.container};
    return doc;
}

MarkdownDocument MarkdownParser::parseFrom(const MarkdownDocument &previous, const QString &text, const Started &started)
{
    const MarkdownDocument::Resume at = previous.resume;
    // A resume point past the end of the text falls back to a full parse.
    if (at.offset < 0 || at.offset > text.size())
        return parse(text, started);
    MarkdownDocument rest = parse(text.mid(at.offset), started);
    if (rest.mayDefineLinks)
        return parse(text); // a link reference defined in the rest may be used by the blocks before it
    MarkdownDocument doc;
    // The blocks and containers before the resume point are kept. The rest's container ids are
    // shifted by the number kept: with 4 kept, its container 0 becomes 4.
    doc.containers = previous.containers.mid(0, at.container);
    doc.containers.append(rest.containers);
    doc.blocks = previous.blocks.mid(0, at.block);
    doc.blocks.reserve(at.block + rest.blocks.size());
    for (MarkdownDocument::Block &block : rest.blocks) {
        for (int &id : block.path)
            id += at.container;
        for (int &id : block.markers)
            id += at.container;
        // Recomputed after the shift because the fingerprint hashes container ids; doc already
        // holds every container.
        block.fingerprint = fingerprint(doc, block);
        doc.blocks.append(std::move(block));
    }
    // The rest's resume point is relative to the rest, so it is shifted: offset 120 plus 30 gives
    // 150.
    if (rest.resume.offset >= 0)
        doc.resume = {at.offset + rest.resume.offset, at.block + rest.resume.block, at.container + rest.resume.container};
    else
        doc.resume = at; // no block in the rest: it may still begin where the last one would
    return doc;
}
