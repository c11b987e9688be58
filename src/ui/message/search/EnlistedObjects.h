#pragma once

#include <QHash>
#include <QObject>

#include <vector>

// Objects enlisted once for a change that reaches all of them, each with the work to do for it, kept in the
// order they came; a waiting job names its object by its place. The place of an object that goes is emptied
// at once; the places emptied are given up (and the others move) only at an enlisting while nothing waits.
template<typename Work>
class EnlistedObjects {
public:
    struct Member {
        QObject *object = nullptr; // null once it is gone
        Work work;
        bool waiting = false;
    };

    // Enlists object (once) with its work while it lives; context is the owner, which the watch on object
    // goes with. Places emptied are given up first when nothing waits.
    void enlist(QObject *context, QObject *object, Work work, bool nothingWaits)
    {
        if (m_index.contains(object))
            return;
        if (nothingWaits && m_gone > qsizetype(m_members.size()) / 2) {
            std::erase_if(m_members, [](const Member &member) { return !member.object; });
            m_index.clear();
            for (qsizetype i = 0; i < qsizetype(m_members.size()); ++i)
                m_index.insert(m_members[i].object, i);
            m_gone = 0;
            ++m_compactions;
        }
        m_index.insert(object, qsizetype(m_members.size()));
        m_members.push_back({object, std::move(work), false});
        QObject::connect(object, &QObject::destroyed, context, [this, object] {
            const auto found = m_index.constFind(object);
            if (found == m_index.cend())
                return;
            m_members[*found] = {};
            m_index.erase(found);
            ++m_gone;
        });
    }

    qsizetype size() const { return qsizetype(m_members.size()); }
    // How many times the places were given up (each time the members' indices changed).
    int compactions() const { return m_compactions; }
    Member &operator[](qsizetype index) { return m_members[index]; }
    const Member &operator[](qsizetype index) const { return m_members[index]; }
    std::vector<Member> &members() { return m_members; }

private:
    std::vector<Member> m_members;
    QHash<const QObject *, qsizetype> m_index;
    qsizetype m_gone = 0;
    int m_compactions = 0;
};
