/*
 * Default termination as one shared object, built on first use; its reply runs before
 * askToTerminate() returns, so callers must be ready for that.
 */
#include "update/ui/ZQUpdateAppTermination.h"

#include <QCoreApplication>

namespace {

class EventLoopTermination final : public ZQUpdateAppTermination {
public:
    void askToTerminate(std::function<void(bool)> reply) override { reply(true); }
    void terminate() override { QCoreApplication::exit(0); }
};

} // namespace

ZQUpdateAppTermination& ZQUpdateAppTermination::standard()
{
    static EventLoopTermination termination;
    return termination;
}
