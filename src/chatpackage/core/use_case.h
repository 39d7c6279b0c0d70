#pragma once

#include "event_stream.h"
#include "result.h"

#include <QCoroTask>

namespace tovana::core {

// One operation of a repository, with its parameters in one record.
template<typename T, typename P>
class UseCase
{
public:
    virtual ~UseCase() = default;
    virtual QCoro::Task<Result<T>> call(P params) = 0;
};

// One streamed operation of a repository.
template<typename T, typename P>
class StreamUseCase
{
public:
    virtual ~StreamUseCase() = default;
    virtual EventStream<Result<T>> call(P params) = 0;
};

} // namespace tovana::core
