#pragma once
// The window's two sides: the serial panel, and the network pages (TCP
// client, server and UDP).
enum class Side { Serial, Network };
