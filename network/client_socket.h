#pragma once
// TCP client endpoint (placeholder until the endpoint is built).
class TClientSocket {};
