#pragma once

// The entries of ComboBox2, by index.
enum NetworkMode { TcpClient = 0, TcpServer = 1, Udp = 2 };
