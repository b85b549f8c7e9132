#pragma once
// UDP endpoint (placeholder until the endpoint is built).
class TIdUDPServer {};
