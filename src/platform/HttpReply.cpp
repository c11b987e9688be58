/*
 * Out-of-line constructor and destructor of the abstract reply.
 */
#include "platform/HttpReply.h"

HttpReply::HttpReply(QObject *parent)
    : QObject(parent)
{
}

HttpReply::~HttpReply() = default;
