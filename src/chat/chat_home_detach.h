#pragma once

#include "chat_home_logging.h"

#include "platform/detach.h"

#include <QCoroTask>

#include <utility>

namespace tovana {

// Lets a task of the chat screen run on without anyone awaiting it; a failure
// goes to the chat screen's log.
inline void startDetached(QCoro::Task<> task)
{
    detach(std::move(task), lcChatHome());
}

} // namespace tovana
