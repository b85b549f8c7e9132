#pragma once
// TCP server endpoint (placeholder until the endpoint is built).
class TServerSocket {};
