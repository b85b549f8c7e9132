#pragma once
// Makes an endpoint's event handler run `then` once it has done its own work,
// for a test that records what each event left behind.
template <class Handler, class Then>
void RunAfter(Handler& handler, Then then)
{
    handler = [original = handler, then](auto&&... args) {
        original(args...);
        then();
    };
}
